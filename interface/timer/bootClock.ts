// A run's length is read on the shell's boot clock: it counts sleep, nobody
// sets it, and it outlives the page. Asking the shell takes a round trip, so
// the page estimates it between answers from its own monotonic clock, which
// is right except across a sleep of the machine (it stands still then); the
// next answer shows such a gap, and a reading taken in it is corrected.

import { readBootTime } from '../shell'

// Reading the two clocks in turn across a round trip is not instantaneous;
// gaps this small are the round trip, not a sleep.
const gapToleranceMs = 1000
// A shell that does not answer at start is taken to have no boot clock.
const probeLimitMs = 2000

interface Anchor {
  boot: number
  monotonic: number
}

let anchor: Anchor | null = null

/** Whether the shell gives a boot clock; known once `probeBootClock` settled. */
export function hasBootClock(): boolean {
  return anchor !== null
}

/** The boot clock now, as estimated since the last answer. Only with a boot clock. */
export function bootNow(): number {
  if (!anchor) throw new Error('No boot clock')
  return anchor.boot + (performance.now() - anchor.monotonic)
}

/** The boot clock now, from the shell itself. Fails when the shell cannot tell. */
export async function readBootNow(): Promise<number> {
  const boot = await readBootTime()
  anchor = { boot, monotonic: performance.now() }
  return boot
}

/**
 * Asks the shell once whether it has a boot clock. Without one (an older
 * shell, a stand-in, a plain browser) the timer measures on the wall clock.
 */
export async function probeBootClock(): Promise<void> {
  let limit: ReturnType<typeof setTimeout> | undefined
  const late = new Promise<never>((_resolve, reject) => {
    limit = setTimeout(() => reject(new Error('No answer')), probeLimitMs)
  })
  try {
    await Promise.race([readBootNow(), late])
  } catch {
    anchor = null
  } finally {
    clearTimeout(limit)
  }
}

/**
 * How far a reading `bootNow()` gave just before this call was off, as the
 * shell's next answer shows: the length of a sleep that the estimate missed,
 * or 0. Answers 0 when the shell cannot tell.
 */
export async function missedSince(estimate: number): Promise<number> {
  const monotonic = performance.now()
  try {
    const boot = await readBootNow()
    const gap = boot - (estimate + (anchor!.monotonic - monotonic))
    return gap < gapToleranceMs ? 0 : gap
  } catch {
    return 0
  }
}

/** Forgets the boot clock, as a page without one would be. For tests. */
export function dropBootClock(): void {
  anchor = null
}
