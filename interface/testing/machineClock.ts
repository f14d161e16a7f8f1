import { vi } from 'vitest'
import { dropBootClock, probeBootClock } from '../timer/bootClock'
import { installFakeShell, type CommandHandler } from './fakeShell'

/**
 * A machine's clocks under fake timers, with a shell that reads its boot
 * clock: `vi.advanceTimersByTime` lets time pass on every clock; `sleep`
 * moves the wall and boot clocks while the page's monotonic clock stands
 * still, as a suspend does; `step` sets the wall clock alone. The fake
 * timers must fake `performance`.
 */
export async function installMachineClock(handlers: Record<string, CommandHandler> = {}) {
  // The boot clock is the wall clock without its steps: both count sleep.
  let stepped = 0
  const bootAt = 5_000_000 - Date.now()
  const bootTime = () => bootAt + Date.now() - stepped
  const shell = installFakeShell({ get_boot_time: () => bootTime(), ...handlers })
  await probeBootClock()
  return {
    shell,
    bootTime,
    sleep(ms: number): void {
      vi.setSystemTime(Date.now() + ms)
    },
    step(ms: number): void {
      stepped += ms
      vi.setSystemTime(Date.now() + ms)
    },
  }
}

/** Lets every answer of the fake shell, and what follows it, come in. */
export async function settleShell(): Promise<void> {
  for (let turn = 0; turn < 20; turn++) await Promise.resolve()
}

export { dropBootClock, probeBootClock }
