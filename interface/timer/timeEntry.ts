import { stepToleranceMs } from './clockSteps'

const pad2 = (value: number) => String(value).padStart(2, '0')

/** Timer time as HH:MM:SS; hours grow past two digits rather than wrap. */
export function clockText(seconds: number): string {
  const hours = Math.floor(seconds / 3600)
  const minutes = Math.floor((seconds % 3600) / 60)
  return `${pad2(hours)}:${pad2(minutes)}:${pad2(seconds % 60)}`
}

/**
 * The minutes booked for a run: every started minute counts, then up to the
 * user's rounding step. A step that is missing, 0 or below 2 leaves them.
 */
export function bookedMinutes(elapsedSeconds: number, roundTo: number | null | undefined): number {
  const minutes = Math.ceil(elapsedSeconds / 60)
  const step = roundTo || 1
  return step <= 1 ? minutes : Math.ceil(minutes / step) * step
}

/** The local 24-hour time of day as HH:MM. */
export function localClock(now: Date = new Date()): string {
  return `${pad2(now.getHours())}:${pad2(now.getMinutes())}`
}

/** A moment on the wall clock and, where there is one, on the shell's boot clock. */
export interface EntryMoment {
  wall: number
  boot: number | null
}

/**
 * The start clock an entry carries: the one recorded at `start`, unless the
 * wall clock was set between the start and `end` (the boot clock, which
 * nobody sets, moved otherwise). Then the start is put where the time that
 * really passed puts it before the end, whose wall clock is taken as right:
 * an entry never ends before it starts.
 */
export function startClockOf(
  recorded: string | null,
  start: EntryMoment | null,
  end: EntryMoment,
): string | null {
  if (recorded === null || start?.boot == null || end.boot === null) return recorded
  const passed = end.boot - start.boot
  if (Math.abs(end.wall - start.wall - passed) <= stepToleranceMs) return recorded
  return localClock(new Date(end.wall - passed))
}
