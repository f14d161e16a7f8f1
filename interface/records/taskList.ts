import type { TaskRecord } from '../service/types'
import { calendarDateText } from '../common/calendarDate'

/**
 * The tasks the list shows, in the service's order. The service may answer
 * completed tasks even when asked for open ones only, so they are dropped
 * here too; a task without a project shows only while no filter is set.
 */
export function shownTasks(
  tasks: readonly TaskRecord[],
  showCompleted: boolean,
  projectFilter: number | null,
): TaskRecord[] {
  return tasks.filter(
    (task) =>
      (showCompleted || task.is_completed !== true) &&
      (projectFilter === null || task.project_id === projectFilter),
  )
}

/** The due date as shown: `null` stands for today, which has its own word. */
export function dueDateText(dueDate: string, today: string): string | null {
  const date = calendarDateText(dueDate)
  return date === today ? null : date
}

/** Past its due date (today's counts as on time) and still open. */
export function isOverdue(task: TaskRecord, today: string): boolean {
  if (!task.due_date || task.is_completed) return false
  return calendarDateText(task.due_date) < today
}
