// Booking the timer's run on the service, once. Every booking sent is kept
// in the ledger until the service shows its fate. A run whose booking went
// unanswered is looked for before it is booked again; when the look misses,
// the run is booked anew (a run is never lost), and should the lost booking
// land after all, the next look at its day takes its entry out again and
// keeps the newer one, which holds the run's whole time.

import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { utcDate } from '../common/calendarDate'
import { ApiError } from '../service/client'
import { timeLogsApi } from '../service/resources'
import type { TimeLogCreateBody, TimeLogRecord } from '../service/types'
import { pruneLedger, readLedger, reviewDay, writeLedger, type SentBooking } from './bookingLedger'
import { useTimerStore } from './timer'

// A refusal (4xx) says the service stored nothing; no answer, or a failure it
// could not explain, may come after the entry was stored.
const mayBeStored = (failure: unknown) => !(failure instanceof ApiError && failure.status < 500)

function createdId(answer: unknown): number | undefined {
  const id =
    answer !== null && typeof answer === 'object' ? (answer as { id?: unknown }).id : undefined
  return typeof id === 'number' && Number.isSafeInteger(id) ? id : undefined
}

/** What a look at a day's entries did. */
export interface DaySeen {
  /** The day's entries without the duplicates taken out. */
  logs: TimeLogRecord[]
  /** The running run turned out to be booked already, and is over. */
  runBooked: boolean
}

export const useBookingStore = defineStore('booking', () => {
  const timer = useTimerStore()
  /** A booking is under way on this page. */
  const saving = ref(false)
  /** The running run's lost booking is being looked for. */
  const looking = ref(false)
  /** Entries taken out as duplicates of a run booked twice, on this page. */
  const duplicatesRemoved = ref(0)
  // Plain data, written through at every change; `revision` tells the views.
  const ledger = readLedger()
  const revision = ref(0)

  function save(): void {
    pruneLedger(ledger, utcDate(new Date()))
    writeLedger(ledger)
    revision.value++
  }

  /** The running run has a booking whose fate the service has not shown yet. */
  const fateUnknown = computed(
    () =>
      revision.value >= 0 &&
      ledger.sent.some((booking) => booking.run === timer.runName && !booking.stored),
  )

  const runIsBooked = (run: string | null) =>
    ledger.sent.some((booking) => booking.run === run && booking.stored)

  /** Ends the running run when the service turned out to hold it. */
  function endRunIfBooked(): boolean {
    if (!runIsBooked(timer.runName) || (!timer.isRunning && !timer.isPaused)) return false
    timer.stop()
    return true
  }

  function drop(booking: SentBooking): void {
    ledger.sent = ledger.sent.filter((other) => other !== booking)
  }

  /**
   * Takes in what `logs`, the list of `date`, shows of the bookings sent:
   * marks those found as stored, and deletes the entries of earlier bookings
   * of a run that a later one booked too. Deletes nothing else. A delete that
   * fails is tried again at the next look.
   */
  async function review(date: string, logs: TimeLogRecord[]): Promise<DaySeen> {
    const { kept, extra } = reviewDay(ledger.sent, date, logs)
    for (const { booking, id } of kept.values()) {
      booking.stored = true
      booking.id = id
    }
    const removed = new Set<number>()
    for (const { booking, id } of extra) {
      booking.stored = true
      booking.id = id
      try {
        await timeLogsApi.delete(id)
        removed.add(id)
        drop(booking)
        duplicatesRemoved.value++
      } catch (failure) {
        console.error('Failed to delete a time log booked twice:', failure)
      }
    }
    const runBooked = endRunIfBooked()
    save()
    return { logs: logs.filter((log) => !removed.has(log.id)), runBooked }
  }

  /** Lists `date` and reviews it. Fails when the list cannot be had. */
  async function lookAt(date: string): Promise<DaySeen> {
    return review(date, await timeLogsApi.list({ from: date, to: date }))
  }

  /**
   * Reviews today's list as the Timer view loaded it, and looks at the
   * other days that bookings of unknown fate were sent on.
   */
  async function seeToday(today: string, logs: TimeLogRecord[]): Promise<DaySeen> {
    const otherDays = new Set(
      ledger.sent
        .filter((booking) => !booking.stored && booking.body.date !== today)
        .map((booking) => booking.body.date),
    )
    for (const date of otherDays) {
      try {
        await lookAt(date)
      } catch (failure) {
        console.error('Failed to look for an unanswered time log:', failure)
      }
    }
    return review(today, logs)
  }

  /**
   * Lists today for the Timer view and reviews it. While the running run has
   * a booking of unknown fate, Stop waits (`looking`).
   */
  async function loadToday(): Promise<DaySeen> {
    const today = utcDate(new Date())
    looking.value = fateUnknown.value
    try {
      return await seeToday(today, await timeLogsApi.list({ from: today, to: today }))
    } finally {
      looking.value = false
    }
  }

  /**
   * Books the running run as the body that `compose` makes, and ends it. The
   * day is looked at first: a run whose earlier booking turns out to be
   * stored ends without another. Fails with the run going on when the entry
   * was not booked, or when the day cannot be looked at.
   */
  async function bookRun(compose: () => Promise<TimeLogCreateBody>): Promise<void> {
    const run = timer.runName
    if (run === null || saving.value) return
    saving.value = true
    try {
      const body = await compose()
      const day = await timeLogsApi.list({ from: body.date, to: body.date })
      if ((await review(body.date, day)).runBooked) return
      const booking: SentBooking = {
        run,
        seq: ledger.next++,
        body,
        before: day.map((log) => log.id),
        stored: false,
      }
      ledger.sent.push(booking)
      save()
      let answer: unknown
      try {
        answer = await timeLogsApi.create(body)
      } catch (failure) {
        if (!mayBeStored(failure)) {
          drop(booking)
          save()
        }
        throw failure
      }
      booking.stored = true
      booking.id = createdId(answer)
      save()
      if (timer.runName === run) timer.stop()
    } finally {
      saving.value = false
    }
  }

  return {
    saving,
    looking,
    fateUnknown,
    duplicatesRemoved,
    loadToday,
    bookRun,
  }
})
