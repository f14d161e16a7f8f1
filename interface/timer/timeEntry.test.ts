import { describe, expect, it } from 'vitest'
import { utcDate } from '../common/calendarDate'
import { setTimeZone } from '../testing/timeZone'
import { bookedMinutes, clockText, localClock } from './timeEntry'

describe('clockText', () => {
  it.each([
    { seconds: 0, text: '00:00:00' },
    { seconds: 59, text: '00:00:59' },
    { seconds: 3600, text: '01:00:00' },
    { seconds: 3661, text: '01:01:01' },
    { seconds: 360_000, text: '100:00:00' },
  ])('$seconds s reads $text', ({ seconds, text }) => {
    expect(clockText(seconds)).toBe(text)
  })
})

describe('bookedMinutes', () => {
  it.each([
    { seconds: 0, step: 15, minutes: 0 },
    { seconds: 1, step: undefined, minutes: 1 },
    { seconds: 60, step: 1, minutes: 1 },
    { seconds: 61, step: 15, minutes: 15 },
    { seconds: 900, step: 15, minutes: 15 },
    { seconds: 901, step: 15, minutes: 30 },
    { seconds: 61, step: undefined, minutes: 2 },
    { seconds: 61, step: null, minutes: 2 },
    { seconds: 61, step: 0, minutes: 2 },
    { seconds: 61, step: -15, minutes: 2 },
  ])('$seconds s with step $step books $minutes', ({ seconds, step, minutes }) => {
    expect(bookedMinutes(seconds, step)).toBe(minutes)
  })
})

describe('dates and clock times', () => {
  it.each([
    // East of UTC just after local midnight: the booking date is still yesterday.
    { tz: 'Europe/Stockholm', at: '2024-03-09T23:30:00Z', date: '2024-03-09', clock: '00:30' },
    { tz: 'America/New_York', at: '2024-03-10T02:05:00Z', date: '2024-03-10', clock: '21:05' },
    { tz: 'UTC', at: '2024-12-31T23:59:59Z', date: '2024-12-31', clock: '23:59' },
  ])('$at in $tz books $date at $clock', ({ tz, at, date, clock }) => {
    setTimeZone(tz)
    expect(utcDate(new Date(at))).toBe(date)
    expect(localClock(new Date(at))).toBe(clock)
  })
})
