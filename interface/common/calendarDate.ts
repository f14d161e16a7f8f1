// Calendar dates as the service writes them: YYYY-MM-DD.

const pad = (value: number, width: number) => String(value).padStart(width, '0')

/** The UTC calendar date of a moment: the date the interface books and asks for. */
export function utcDate(moment: Date): string {
  return `${pad(moment.getUTCFullYear(), 4)}-${pad(moment.getUTCMonth() + 1, 2)}-${pad(moment.getUTCDate(), 2)}`
}

/** The calendar date of a moment on the user's own clock. */
export function localDate(moment: Date): string {
  return `${pad(moment.getFullYear(), 4)}-${pad(moment.getMonth() + 1, 2)}-${pad(moment.getDate(), 2)}`
}

/**
 * A calendar date from the service in the Swedish short form (year-month-day).
 * Read from its digits: parsing it as a moment would move it a day back west
 * of UTC.
 */
export function calendarDateText(date: string): string {
  const parts = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(date)
  if (!parts) return date
  return `${parts[1]}-${parts[2]!.padStart(2, '0')}-${parts[3]!.padStart(2, '0')}`
}

/**
 * The same local time of day `days` local calendar days earlier; across a
 * daylight-saving change this is not `days` times 24 hours.
 */
export function daysBefore(moment: Date, days: number): Date {
  const earlier = new Date(moment.getTime())
  earlier.setDate(earlier.getDate() - days)
  return earlier
}

/**
 * The dates a list of the last `days` days asks for: from `days` local calendar
 * days back at the same clock time through now, both ends as UTC dates.
 */
export function recentDates(now: Date, days: number): { from: string; to: string } {
  return { from: utcDate(daysBefore(now, days)), to: utcDate(now) }
}
