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

/**
 * Whether `log`, as the service lists it, is the entry that `body` booked:
 * the same project, date, start clock, minutes and description. A project or
 * start time that the service's record does not carry at all is not held
 * against it: a booking that may be stored must not be booked again.
 */
export function isBookedEntry(log: TimeLogRecord, body: TimeLogCreateBody): boolean {
  const fields = log as unknown as Record<string, unknown>
  const projectId = projectIdOf(fields)
  if (projectId !== undefined && Number(projectId) !== body.project_id) return false
  if ('start_time' in fields && clockOf(fields.start_time) !== (body.start_time ?? null)) {
    return false
  }
  return (
    String(log.date).slice(0, 10) === body.date &&
    Number(log.minutes) === body.minutes &&
    (log.description ?? '').trim() === (body.description ?? '').trim()
  )
}
