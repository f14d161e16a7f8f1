/**
 * A number of minutes as hours and rest minutes ("1t 30m"). The letter t
 * stands for hours in both interface languages.
 */
export function durationText(minutes: number): string {
  const hours = Math.floor(minutes / 60)
  const rest = minutes - hours * 60
  return `${hours}t ${rest}m`
}
