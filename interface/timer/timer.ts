import { defineStore } from 'pinia'
import { ref } from 'vue'
import { playChime } from './chime'
import { ClockSteps } from './clockSteps'
import { asFields, dropSnapshot, keepSnapshot, readSnapshot } from './pageSnapshot'

const tickMs = 1000
const chimeStepMinutes = 30
const snapshotKey = 'tallyra.timer'

/** A run as kept for the page that follows a crash of the page's process. */
interface RunSnapshot {
  phase: 'running' | 'paused'
  startTime: number
  pausedAt: number | null
  lastSeen: number
  behindMs: number
  elapsedSeconds: number
  lastChimeMinutes: number
}

const isTime = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value)
const isCount = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 0

function readRunSnapshot(): RunSnapshot | null {
  const kept = asFields(readSnapshot(snapshotKey))
  if (!kept) return null
  const { phase, startTime, pausedAt, lastSeen, elapsedSeconds, lastChimeMinutes } = kept
  const behindMs = kept.behindMs ?? 0
  const paused = phase === 'paused'
  if (phase !== 'running' && !paused) return null
  if (!isTime(startTime) || !isTime(lastSeen) || (paused && !isTime(pausedAt))) return null
  if (!isTime(behindMs) || behindMs < 0) return null
  if (!isCount(elapsedSeconds) || !isCount(lastChimeMinutes)) return null
  return {
    phase,
    startTime,
    pausedAt: paused ? (pausedAt as number) : null,
    lastSeen,
    behindMs,
    elapsedSeconds,
    lastChimeMinutes,
  }
}

export const useTimerStore = defineStore('timer', () => {
  const elapsedSeconds = ref(0)
  const isRunning = ref(false)
  const isPaused = ref(false)

  // Timer time is wall-clock time since `startTime`; every pause moves
  // `startTime` forward by its length, so late ticks never drift.
  let startTime: number | null = null
  let pausedAt: number | null = null
  // A step of the wall clock moves `startTime` along with it, so that only
  // time that really passed counts: a clock set back and put right again
  // neither takes nor adds time. A sleep of the machine does count.
  let clock: ClockSteps | null = null
  let lastChimeMinutes = 0
  let tickHandle: ReturnType<typeof setInterval> | null = null

  function cancelTick(): void {
    if (tickHandle !== null) clearInterval(tickHandle)
    tickHandle = null
  }

  /**
   * Reads the wall clock, and takes a step of it out of a running timer's
   * time. A paused timer counts nothing: its resume keeps what was counted.
   */
  function readClock(): number {
    if (!clock) return Date.now()
    const { now, skewMs } = clock.read()
    if (isRunning.value && startTime !== null) startTime += skewMs
    return now
  }

  /**
   * The moment now on the clock this run has gone by: the wall clock, plus
   * a step back not yet put right. An entry's times taken from it follow
   * one another as the run did, whatever was done to the clock meanwhile.
   */
  function clockNow(): Date {
    const now = readClock()
    return new Date(now + (clock?.behindMs ?? 0))
  }

  // Written on every change, so that a page loaded after a crash of its
  // process takes the run over as it was.
  function keep(): void {
    if (startTime === null || clock === null || (!isRunning.value && !isPaused.value)) return
    const snapshot: RunSnapshot = {
      phase: isRunning.value ? 'running' : 'paused',
      startTime,
      pausedAt,
      lastSeen: clock.lastWall,
      behindMs: clock.behindMs,
      elapsedSeconds: elapsedSeconds.value,
      lastChimeMinutes,
    }
    keepSnapshot(snapshotKey, snapshot)
  }

  function tick(): void {
    if (startTime === null) return
    const now = readClock()
    elapsedSeconds.value = Math.max(0, Math.floor((now - startTime) / 1000))
    const wholeMinutes = Math.floor(elapsedSeconds.value / 60)
    const mark = Math.floor(wholeMinutes / chimeStepMinutes) * chimeStepMinutes
    // After a jump over several marks only the highest one sounds.
    if (mark > 0 && mark > lastChimeMinutes) {
      lastChimeMinutes = mark
      playChime()
    }
    keep()
  }

  function start(): void {
    if (isRunning.value) return
    // A new run starts a new watch; a resume notes the steps of the pause.
    if (!isPaused.value) clock = new ClockSteps(Date.now())
    const now = readClock()
    if (isPaused.value && pausedAt !== null && startTime !== null) {
      // Keeps exactly what was counted up to the pause, whatever the clock
      // did meanwhile.
      startTime += now - pausedAt
    } else {
      startTime = now - elapsedSeconds.value * 1000
    }
    isRunning.value = true
    isPaused.value = false
    pausedAt = null
    tickHandle = setInterval(tick, tickMs)
    keep()
  }

  function pause(): void {
    if (!isRunning.value) return
    pausedAt = readClock()
    // What the pause keeps is counted up to now, not up to the last tick,
    // which a page that has just come back may not have had yet.
    if (startTime !== null)
      elapsedSeconds.value = Math.max(0, Math.floor((pausedAt - startTime) / 1000))
    isRunning.value = false
    isPaused.value = true
    cancelTick()
    keep()
  }

  function stop(): void {
    cancelTick()
    isRunning.value = false
    isPaused.value = false
    startTime = null
    pausedAt = null
    clock = null
    elapsedSeconds.value = 0
    lastChimeMinutes = 0
    dropSnapshot(snapshotKey)
  }

  /** The run's whole seconds as of now, not as of the last tick. */
  function elapsedNow(): number {
    if (isRunning.value) tick()
    return elapsedSeconds.value
  }

  const restored = readRunSnapshot()
  if (restored) {
    startTime = restored.startTime
    pausedAt = restored.pausedAt
    elapsedSeconds.value = restored.elapsedSeconds
    lastChimeMinutes = restored.lastChimeMinutes
    isRunning.value = restored.phase === 'running'
    isPaused.value = restored.phase === 'paused'
    // The time the page was down is known only from the wall clock; from
    // here on the new page's monotonic clock watches it.
    clock = new ClockSteps(restored.lastSeen, restored.behindMs, null)
    readClock()
    if (isRunning.value) {
      // The time the page was down counts at once, not from the first tick.
      tick()
      tickHandle = setInterval(tick, tickMs)
    }
  }

  return {
    elapsedSeconds,
    isRunning,
    isPaused,
    start,
    pause,
    stop,
    reset: stop,
    clockNow,
    elapsedNow,
  }
})
