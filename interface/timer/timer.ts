import { defineStore } from 'pinia'
import { ref } from 'vue'
import { playChime } from './chime'

const tickMs = 1000
const chimeStepMinutes = 30

export const useTimerStore = defineStore('timer', () => {
  const elapsedSeconds = ref(0)
  const isRunning = ref(false)
  const isPaused = ref(false)

  // Timer time is wall-clock time since `startTime`; every pause moves
  // `startTime` forward by its length, so late ticks never drift.
  let startTime: number | null = null
  let pausedAt: number | null = null
  let lastChimeMinutes = 0
  let tickHandle: ReturnType<typeof setInterval> | null = null

  function cancelTick(): void {
    if (tickHandle !== null) clearInterval(tickHandle)
    tickHandle = null
  }

  function tick(): void {
    if (startTime === null) return
    // A clock set back before the start shows zero rather than a negative time.
    elapsedSeconds.value = Math.max(0, Math.floor((Date.now() - startTime) / 1000))
    const wholeMinutes = Math.floor(elapsedSeconds.value / 60)
    const mark = Math.floor(wholeMinutes / chimeStepMinutes) * chimeStepMinutes
    // After a jump over several marks only the highest one sounds.
    if (mark > 0 && mark > lastChimeMinutes) {
      lastChimeMinutes = mark
      playChime()
    }
  }

  function start(): void {
    if (isRunning.value) return
    const now = Date.now()
    if (isPaused.value && pausedAt !== null && startTime !== null) {
      startTime += now - pausedAt
    } else {
      startTime = now - elapsedSeconds.value * 1000
    }
    isRunning.value = true
    isPaused.value = false
    pausedAt = null
    tickHandle = setInterval(tick, tickMs)
  }

  function pause(): void {
    if (!isRunning.value) return
    isRunning.value = false
    isPaused.value = true
    pausedAt = Date.now()
    cancelTick()
  }

  function stop(): void {
    cancelTick()
    isRunning.value = false
    isPaused.value = false
    startTime = null
    pausedAt = null
    elapsedSeconds.value = 0
    lastChimeMinutes = 0
  }

  return { elapsedSeconds, isRunning, isPaused, start, pause, stop, reset: stop }
})
