import type { DateRangeQuery, TimeLogRecord } from '../service/types'
import { daysBefore, localDate, recentDates } from '../common/calendarDate'

export interface DayGroup {
  date: string
  logs: TimeLogRecord[]
}

/** The list's window: today's UTC date and the seven calendar days before it. */
export function lastSevenDays(now: Date): DateRangeQuery {
  return recentDates(now, 7)
}

/**
 * One group per date in the order each date first occurs; the service's
 * order decides, the view does not sort.
 */
export function logsByDate(logs: readonly TimeLogRecord[]): DayGroup[] {
  const groups = new Map<string, TimeLogRecord[]>()
  for (const log of logs) {
    const group = groups.get(log.date)
    if (group) group.push(log)
    else groups.set(log.date, [log])
  }
  return [...groups].map(([date, entries]) => ({ date, logs: entries }))
}

const swedishDay = new Intl.DateTimeFormat('sv-SE', {
  weekday: 'short',
  day: 'numeric',
  month: 'short',
  timeZone: 'UTC',
})

/**
 * The heading of a day. The service's date is a plain calendar date: it is
 * compared with the user's own today and formatted without any zone shift,
 * always in Swedish.
 */
export function dayTitle(date: string, now: Date, t: (key: string) => string): string {
  if (date === localDate(now)) return t('common.today')
  if (date === localDate(daysBefore(now, 1))) return t('common.yesterday')
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date)
  // A date the service wrote some other way is shown as it came.
  if (!parts) return date
  const day = new Date(0)
  day.setUTCFullYear(Number(parts[1]), Number(parts[2]) - 1, Number(parts[3]))
  return swedishDay.format(day)
}

/** What a number field holds: a number, or "" once the user has emptied it. */
export type NumberField = number | string

/** Hours and minutes as typed, in minutes; an emptied field counts as 0. */
export function minutesOf(hours: NumberField, minutes: NumberField): number {
  return (Number(hours) || 0) * 60 + (Number(minutes) || 0)
}

/**
 * The groups as far as their first `count` entries reach; a group drawn in
 * full is the same object as before, so its rows are not built again.
 */
export function firstRowsOf(groups: readonly DayGroup[], count: number): DayGroup[] {
  const shown: DayGroup[] = []
  let left = count
  for (const group of groups) {
    if (left <= 0) break
    shown.push(left >= group.logs.length ? group : { ...group, logs: group.logs.slice(0, left) })
    left -= group.logs.length
  }
  return shown
}
