import { defineStore } from 'pinia'
import { ref } from 'vue'
import { playChime } from './chime'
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
  const paused = phase === 'paused'
  if (phase !== 'running' && !paused) return null
  if (!isTime(startTime) || !isTime(lastSeen) || (paused && !isTime(pausedAt))) return null
  if (!isCount(elapsedSeconds) || !isCount(lastChimeMinutes)) return null
  return {
    phase,
    startTime,
    pausedAt: paused ? (pausedAt as number) : null,
    lastSeen,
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
  // The latest wall-clock moment the run has seen. A clock set back below it
  // moves `startTime` back by as much, so counted time is never taken away.
  let lastSeen: number | null = null
  let lastChimeMinutes = 0
  let tickHandle: ReturnType<typeof setInterval> | null = null

  function cancelTick(): void {
    if (tickHandle !== null) clearInterval(tickHandle)
    tickHandle = null
  }

  /** The wall clock for a running timer, after making up for a step back. */
  function runningClock(): number {
    const now = Date.now()
    if (startTime !== null && lastSeen !== null && now < lastSeen) startTime -= lastSeen - now
    lastSeen = now
    return now
  }

  // Written on every change, so that a page loaded after a crash of its
  // process takes the run over as it was.
  function keep(): void {
    if (startTime === null || lastSeen === null || (!isRunning.value && !isPaused.value)) return
    const snapshot: RunSnapshot = {
      phase: isRunning.value ? 'running' : 'paused',
      startTime,
      pausedAt,
      lastSeen,
      elapsedSeconds: elapsedSeconds.value,
      lastChimeMinutes,
    }
    keepSnapshot(snapshotKey, snapshot)
  }

  function tick(): void {
    if (startTime === null) return
    const now = runningClock()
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
    const now = Date.now()
    if (isPaused.value && pausedAt !== null && startTime !== null) {
      // Keeps exactly what was counted up to the pause, whatever the clock
      // did meanwhile.
      startTime += now - pausedAt
    } else {
      startTime = now - elapsedSeconds.value * 1000
    }
    lastSeen = now
    isRunning.value = true
    isPaused.value = false
    pausedAt = null
    tickHandle = setInterval(tick, tickMs)
    keep()
  }

  function pause(): void {
    if (!isRunning.value) return
    isRunning.value = false
    isPaused.value = true
    pausedAt = runningClock()
    cancelTick()
    keep()
  }

  function stop(): void {
    cancelTick()
    isRunning.value = false
    isPaused.value = false
    startTime = null
    pausedAt = null
    lastSeen = null
    elapsedSeconds.value = 0
    lastChimeMinutes = 0
    dropSnapshot(snapshotKey)
  }

  const restored = readRunSnapshot()
  if (restored) {
    startTime = restored.startTime
    pausedAt = restored.pausedAt
    lastSeen = restored.lastSeen
    elapsedSeconds.value = restored.elapsedSeconds
    lastChimeMinutes = restored.lastChimeMinutes
    isRunning.value = restored.phase === 'running'
    isPaused.value = restored.phase === 'paused'
    if (isRunning.value) tickHandle = setInterval(tick, tickMs)
  }

  return { elapsedSeconds, isRunning, isPaused, start, pause, stop, reset: stop }
})
