// Every booking of a run that the page sent, kept until its fate is known.
// A booking whose answer was lost may have been stored, may be stored later,
// or never; the page cannot know which until the service's list shows it.
// The record outlives the page (session storage) and the run: a booking that
// lands after its run was booked anew is a duplicate to take out again.

import type { TimeLogCreateBody, TimeLogRecord } from '../service/types'
import { isBookedEntry } from './bookedEntry'
import { asFields, keepSnapshot, readSnapshot } from './pageSnapshot'

const ledgerKey = 'tallyra.bookings'
// Bookings that went out a day ago cannot land any more; a page that never
// lists their day again should not carry them for ever.
const keptDays = 2
const keptBookings = 50

export interface SentBooking {
  /** The run it books. */
  run: string
  /** Its place among every booking sent: a later one holds more of its run. */
  seq: number
  body: TimeLogCreateBody
  /** The ids of its day's entries just before it was sent: none of them can be it. */
  before: number[]
  /** The service holds it: the answer said so, or its list showed it. */
  stored: boolean
  /** Its entry, once known. */
  id?: number
}

export interface Ledger {
  next: number
  sent: SentBooking[]
}

const isId = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value)

function readBooking(value: unknown): SentBooking | null {
  const kept = asFields(value)
  const body = asFields(kept?.body)
  if (!kept || !body) return null
  const { run, seq, before, stored, id } = kept
  if (typeof run !== 'string' || !isId(seq) || typeof stored !== 'boolean') return null
  if (!Array.isArray(before) || !before.every(isId)) return null
  if (id !== undefined && !isId(id)) return null
  const { project_id, date, minutes } = body
  if (!isId(project_id) || typeof date !== 'string' || !isId(minutes)) return null
  return { run, seq, body: body as unknown as TimeLogCreateBody, before, stored, id }
}

export function readLedger(): Ledger {
  const kept = asFields(readSnapshot(ledgerKey))
  const sent = Array.isArray(kept?.sent) ? kept.sent.map(readBooking) : []
  const valid = sent.filter((booking): booking is SentBooking => booking !== null)
  const next = isId(kept?.next) ? kept.next : 0
  return { next: Math.max(next, ...valid.map((booking) => booking.seq + 1)), sent: valid }
}

export function writeLedger(ledger: Ledger): void {
  keepSnapshot(ledgerKey, ledger)
}

/** What one day's list says of the bookings sent on that day. */
export interface DayReview {
  /** Per run, the entry that books it: the one of its latest booking that the list holds. */
  kept: Map<string, { booking: SentBooking; id: number }>
  /** Entries that earlier bookings of a run made beside the kept one. */
  extra: { booking: SentBooking; id: number }[]
}

/**
 * Finds the entries that the bookings of `date` made in `logs`, that day's
 * list. A booking's entry is the one with its id once known; before that, an
 * entry that was not there when it was sent and that carries every field it
 * sent. Each entry counts for one booking at most, the latest first.
 */
export function reviewDay(sent: SentBooking[], date: string, logs: TimeLogRecord[]): DayReview {
  const review: DayReview = { kept: new Map(), extra: [] }
  const taken = new Set<number>()
  const ofDay = sent.filter((booking) => booking.body.date === date)
  for (const run of new Set(ofDay.map((booking) => booking.run))) {
    const latestFirst = ofDay.filter((booking) => booking.run === run).sort((a, b) => b.seq - a.seq)
    for (const booking of latestFirst) {
      const entry =
        booking.id !== undefined
          ? logs.find((log) => log.id === booking.id && !taken.has(log.id))
          : logs.find(
              (log) =>
                !taken.has(log.id) &&
                !booking.before.includes(log.id) &&
                isBookedEntry(log, booking.body),
            )
      if (!entry) continue
      taken.add(entry.id)
      if (review.kept.has(run)) review.extra.push({ booking, id: entry.id })
      else review.kept.set(run, { booking, id: entry.id })
    }
  }
  return review
}

const dayBefore = (date: string, days: number) =>
  new Date(Date.parse(`${date}T00:00:00Z`) - days * 86_400_000).toISOString().slice(0, 10)

/**
 * Drops what can tell nothing more: runs whose every booking has a known
 * fate, and bookings older than a day or two. The latest are kept first.
 */
export function pruneLedger(ledger: Ledger, today: string): void {
  const oldest = dayBefore(today, keptDays - 1)
  const open = new Set(
    ledger.sent.filter((booking) => !booking.stored).map((booking) => booking.run),
  )
  ledger.sent = ledger.sent
    .filter((booking) => open.has(booking.run) && booking.body.date >= oldest)
    .sort((a, b) => a.seq - b.seq)
    .slice(-keptBookings)
}
