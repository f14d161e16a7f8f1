import type { TimeLogCreateBody, TimeLogRecord } from '../service/types'

/** A clock time as HH:MM, whether the service writes it with seconds, a date or neither. */
function clockOf(value: unknown): string | null {
  const parts = typeof value === 'string' ? /(\d{1,2}):(\d{2})/.exec(value) : null
  return parts ? `${parts[1]!.padStart(2, '0')}:${parts[2]}` : null
}

function projectIdOf(log: Record<string, unknown>): unknown {
  if ('project_id' in log) return log.project_id
  const project = log.project
  return project !== null && typeof project === 'object' && 'id' in project
    ? (project as { id: unknown }).id
    : undefined
}

/** Whether the service's `value` of a clock field says what `sent` said (nothing included). */
const sameClock = (value: unknown, sent: string | undefined) => clockOf(value) === (sent ?? null)

/**
 * Whether `log`, as the service lists it, can be the entry that `body`
 * booked: the same project, date, minutes, description, start and end clock
 * and billing. A field that the service's record does not carry at all is
 * not held against it; one it carries with another value is.
 */
export function isBookedEntry(log: TimeLogRecord, body: TimeLogCreateBody): boolean {
  const fields = log as unknown as Record<string, unknown>
  const projectId = projectIdOf(fields)
  if (projectId !== undefined && Number(projectId) !== body.project_id) return false
  if ('start_time' in fields && !sameClock(fields.start_time, body.start_time)) return false
  if ('end_time' in fields && !sameClock(fields.end_time, body.end_time)) return false
  if ('is_billable' in fields && Boolean(fields.is_billable) !== body.is_billable) return false
  return (
    String(log.date).slice(0, 10) === body.date &&
    Number(log.minutes) === body.minutes &&
    (log.description ?? '').trim() === (body.description ?? '').trim()
  )
}
