// Booking the timer's run on the service, once. The page keeps each booking
// sent beside the run it keeps for a crash, until an answer tells whether the
// service stored it; a booking left without one (no answer in time, or the
// page's process died) is looked for on the service before the run is
// offered or booked again.

import { defineStore } from 'pinia'
import { ref, watch } from 'vue'
import { ApiError } from '../service/client'
import { timeLogsApi } from '../service/resources'
import type { TimeLogCreateBody } from '../service/types'
import { isBookedEntry } from './bookedEntry'
import { asFields, dropSnapshot, keepSnapshot, readSnapshot } from './pageSnapshot'
import { useTimerStore } from './timer'

const unansweredKey = 'tallyra.unansweredBooking'

function readUnanswered(): TimeLogCreateBody | null {
  const kept = asFields(readSnapshot(unansweredKey))
  if (!kept) return null
  const { project_id, date, minutes, description, start_time } = kept
  const optionalText = (value: unknown) => value === undefined || typeof value === 'string'
  if (typeof project_id !== 'number' || typeof date !== 'string' || typeof minutes !== 'number') {
    return null
  }
  if (!optionalText(description) || !optionalText(start_time)) return null
  return kept as unknown as TimeLogCreateBody
}

// A refusal (4xx) says the service stored nothing; no answer, or a failure it
// could not explain, may come after the entry was stored.
const mayBeStored = (failure: unknown) => !(failure instanceof ApiError && failure.status < 500)

export const useBookingStore = defineStore('booking', () => {
  const timer = useTimerStore()
  /** A booking, or the look for an unanswered one, is under way on this page. */
  const saving = ref(false)
  let unanswered = readUnanswered()

  function remember(body: TimeLogCreateBody): void {
    unanswered = body
    keepSnapshot(unansweredKey, body)
  }

  function forget(): void {
    unanswered = null
    dropSnapshot(unansweredKey)
  }

  // What was sent for a run means nothing once that run is over.
  if (!timer.isRunning && !timer.isPaused) forget()
  watch(
    () => timer.isRunning || timer.isPaused,
    (active) => {
      if (!active) forget()
    },
    { flush: 'sync' },
  )

  /** Whether the service holds `body`; fails when it cannot tell. */
  async function storedOnService(body: TimeLogCreateBody): Promise<boolean> {
    const logs = await timeLogsApi.list({ from: body.date, to: body.date })
    return logs.some((log) => isBookedEntry(log, body))
  }

  /**
   * Ends the run when the service turns out to hold its unanswered booking,
   * and answers whether it did. With nothing to look for, or a booking under
   * way, it answers false at once. Fails, keeping the run and what was sent,
   * when the service cannot tell.
   */
  async function settleUnanswered(): Promise<boolean> {
    const sent = unanswered
    if (saving.value || !sent) return false
    saving.value = true
    try {
      if (await storedOnService(sent)) {
        timer.stop()
        return true
      }
      forget()
      return false
    } finally {
      saving.value = false
    }
  }

  /**
   * Books the run as `body` and ends it. A run with an unanswered booking is
   * looked for on the service first and, found there, ends without a second
   * one. Fails with the run going on when the entry was not booked, or when
   * the service cannot tell whether the earlier one was.
   */
  async function bookRun(body: TimeLogCreateBody): Promise<void> {
    saving.value = true
    try {
      const sent = unanswered
      if (sent && (await storedOnService(sent))) {
        timer.stop()
        return
      }
      remember(body)
      try {
        await timeLogsApi.create(body)
      } catch (failure) {
        if (!mayBeStored(failure)) forget()
        throw failure
      }
      timer.stop()
    } finally {
      saving.value = false
    }
  }

  return { saving, settleUnanswered, bookRun }
})
