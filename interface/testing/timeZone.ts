// Date's local time follows process.env.TZ, which Node reads afresh at every
// change; the set-up puts the original zone back after each test.
const originalZone = process.env.TZ

/** Moves the process's local time to `zone` for the rest of the current test. */
export function setTimeZone(zone: string): void {
  process.env.TZ = zone
}

export function restoreTimeZone(): void {
  if (originalZone === undefined) delete process.env.TZ
  else process.env.TZ = originalZone
}
