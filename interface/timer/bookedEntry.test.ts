import { describe, expect, it } from 'vitest'
import type { TimeLogCreateBody, TimeLogRecord } from '../service/types'
import { isBookedEntry } from './bookedEntry'

const sent: TimeLogCreateBody = {
  project_id: 2,
  date: '2025-03-10',
  minutes: 15,
  end_time: '09:20',
  is_billable: true,
  description: 'Skissa inloggning',
  start_time: '09:05',
}

const stored = {
  id: 7,
  project_id: 2,
  date: '2025-03-10',
  minutes: 15,
  description: 'Skissa inloggning',
  start_time: '09:05',
  end_time: '09:20',
  project: { name: 'Mobilapp' },
}

/** The stored entry with `fields` changed and the fields in `drop` not sent at all. */
function log(fields: Record<string, unknown>, drop: string[] = []): TimeLogRecord {
  const record: Record<string, unknown> = { ...stored, ...fields }
  for (const key of drop) delete record[key]
  return record as unknown as TimeLogRecord
}

describe('isBookedEntry', () => {
  it.each([
    { what: 'the stored entry', fields: {}, booked: true },
    { what: 'clock times with seconds', fields: { start_time: '09:05:00' }, booked: true },
    { what: 'a date with a time', fields: { date: '2025-03-10T00:00:00.000000Z' }, booked: true },
    { what: 'minutes as text', fields: { minutes: '15' }, booked: true },
    {
      what: 'only a nested project id',
      fields: { project: { id: 2, name: 'Mobilapp' } },
      drop: ['project_id'],
      booked: true,
    },
    { what: 'no project id at all', fields: {}, drop: ['project_id'], booked: true },
    { what: 'no start time field', fields: {}, drop: ['start_time'], booked: true },
    { what: 'another project', fields: { project_id: 3 }, booked: false },
    {
      what: 'another nested project',
      fields: { project: { id: 3, name: 'Webbplats' } },
      drop: ['project_id'],
      booked: false,
    },
    { what: 'no project', fields: { project_id: null }, booked: false },
    { what: 'another date', fields: { date: '2025-03-09' }, booked: false },
    { what: 'other minutes', fields: { minutes: 16 }, booked: false },
    { what: 'another description', fields: { description: 'Möte' }, booked: false },
    { what: 'no description', fields: { description: null }, booked: false },
    { what: 'another start clock', fields: { start_time: '09:06:00' }, booked: false },
    { what: 'no start clock', fields: { start_time: null }, booked: false },
    { what: 'another end clock', fields: { end_time: '09:21' }, booked: false },
    { what: 'no end clock field', fields: {}, drop: ['end_time'], booked: true },
    { what: 'billing as sent', fields: { is_billable: true }, booked: true },
    { what: 'not billable', fields: { is_billable: false }, booked: false },
  ])('$what: $booked', ({ fields, drop, booked }) => {
    expect(isBookedEntry(log(fields, drop), sent)).toBe(booked)
  })

  it('matches an entry sent without a start clock only to one stored without it', () => {
    const withoutStart = { ...sent }
    delete withoutStart.start_time
    expect(isBookedEntry(log({ start_time: null }), withoutStart)).toBe(true)
    expect(isBookedEntry(log({}), withoutStart)).toBe(false)
  })
})
