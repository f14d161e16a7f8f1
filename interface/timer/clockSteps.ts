// The wall clock can be set by hand or by a time service, and it jumps ahead
// when the machine wakes from sleep. The page's monotonic clock
// (`performance.now()`) is never set, so comparing how far each of them moved
// between two readings tells a step of the wall clock from time passing.

// Reading the two clocks one after the other is not instantaneous, and each
// has its own resolution; moves that agree this closely are time passing.
export const stepToleranceMs = 1000

export interface ClockReading {
  /** The wall clock, in milliseconds since the epoch. */
  now: number
  /**
   * How much of the wall clock's move since the last reading was no time
   * passing: below 0 for a step back, above 0 for a step forward that puts
   * an earlier step back right again. Time spans on the wall clock that
   * cross the reading are corrected by adding it to their start.
   */
  skewMs: number
}

/**
 * Watches the wall clock for steps. A step back is remembered until a later
 * step forward puts it right; a step forward beyond that counts as time that
 * passed, since that is how a sleep of the machine looks where the monotonic
 * clock stands still while the machine is suspended.
 */
export class ClockSteps {
  private wall: number
  // Unknown for a run taken over by a new page: each page's monotonic clock
  // has an origin of its own.
  private monotonic: number | null
  private behind: number

  constructor(wall: number, behindMs = 0, monotonic: number | null = performance.now()) {
    this.wall = wall
    this.behind = behindMs
    this.monotonic = monotonic
  }

  /** The wall clock of the last reading. */
  get lastWall(): number {
    return this.wall
  }

  /** How far the wall clock has been set back since the watch began and not put right. */
  get behindMs(): number {
    return this.behind
  }

  read(): ClockReading {
    const now = Date.now()
    const monotonic = performance.now()
    const walked = now - this.wall
    // Without a monotonic reading to compare with, only a step back shows.
    const passed = this.monotonic === null ? Math.max(walked, 0) : monotonic - this.monotonic
    const step = walked - passed
    let skewMs = 0
    if (step < -stepToleranceMs || (step < 0 && walked < 0)) {
      skewMs = step
      this.behind -= step
    } else if (step > stepToleranceMs && this.behind > 0) {
      skewMs = Math.min(step, this.behind)
      this.behind -= skewMs
    }
    this.wall = now
    this.monotonic = monotonic
    return { now, skewMs }
  }
}
