import { defineStore } from 'pinia'
import { ref } from 'vue'
import { bootNow, hasBootClock, missedSince, readBootNow } from './bootClock'
import { playChime } from './chime'
import { ClockSteps } from './clockSteps'
import type { EntryMoment as ClockMark } from './timeEntry'
import { asFields, dropSnapshot, keepSnapshot, readSnapshot } from './pageSnapshot'

const tickMs = 1000
const chimeStepMinutes = 30
const snapshotKey = 'tallyra.timer'

/**
 * What a run's times are counted on: the shell's boot clock, or (without
 * one) the wall clock with its steps taken out as far as the page can see
 * them.
 */
type ClockKind = 'boot' | 'wall'

/** A run as kept for the page that follows a crash of the page's process. */
interface RunSnapshot {
  run: string
  clock: ClockKind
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
  const clock = kept.clock ?? 'wall'
  if (phase !== 'running' && !paused) return null
  if (clock !== 'boot' && clock !== 'wall') return null
  // A run kept by an older page has no name; one made up now serves as well.
  const run = typeof kept.run === 'string' && kept.run ? kept.run : newRunName()
  if (!isTime(startTime) || !isTime(lastSeen) || (paused && !isTime(pausedAt))) return null
  if (!isTime(behindMs) || behindMs < 0) return null
  if (!isCount(elapsedSeconds) || !isCount(lastChimeMinutes)) return null
  return {
    run,
    clock,
    phase,
    startTime,
    pausedAt: paused ? (pausedAt as number) : null,
    lastSeen,
    behindMs,
    elapsedSeconds,
    lastChimeMinutes,
  }
}

/** A name for a run, unique enough to tell the runs of one program apart. */
function newRunName(): string {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`
}

export const useTimerStore = defineStore('timer', () => {
  const elapsedSeconds = ref(0)
  const isRunning = ref(false)
  const isPaused = ref(false)
  /** The name of the current run, kept with it; null while idle. */
  const runName = ref<string | null>(null)

  // Chosen once: the shell's boot clock where it has one.
  const kind: ClockKind = hasBootClock() ? 'boot' : 'wall'

  // Timer time is the run clock's time since `startTime`; every pause moves
  // `startTime` forward by its length, so late ticks never drift.
  let startTime: number | null = null
  let pausedAt: number | null = null
  // Without a boot clock a step of the wall clock moves `startTime` along
  // with it, so that only time that really passed counts: a clock set back
  // and put right again neither takes nor adds time. A sleep of the machine
  // does count.
  let clock: ClockSteps | null = null
  let lastChimeMinutes = 0
  let tickHandle: ReturnType<typeof setInterval> | null = null

  function cancelTick(): void {
    if (tickHandle !== null) clearInterval(tickHandle)
    tickHandle = null
  }

  /**
   * Reads the run clock. On the wall clock a step of it is taken out of a
   * running timer's time; a paused timer counts nothing, and its resume
   * keeps what was counted.
   */
  function readClock(): number {
    if (kind === 'boot') return bootNow()
    if (!clock) return Date.now()
    const { now, skewMs } = clock.read()
    if (isRunning.value && startTime !== null) startTime += skewMs
    return now
  }

  /**
   * Has the shell confirm a reading just taken with `readClock`: a sleep of
   * the machine that the estimate missed happened before it (the page does
   * not run while the machine sleeps), and `correct` moves what was read by
   * its length.
   */
  function confirmReading(read: number, correct: (missedMs: number) => void): void {
    if (kind !== 'boot') return
    const run = runName.value
    void missedSince(read).then((missedMs) => {
      if (missedMs === 0 || runName.value !== run || startTime === null) return
      correct(missedMs)
      if (isRunning.value) count(bootNow())
      keep()
    })
  }

  /**
   * The moment now for an entry's clock times: without a boot clock, the
   * wall clock plus a step back not yet put right, so that an entry's times
   * follow one another as the run did, whatever was done to the clock.
   */
  function clockNow(): Date {
    if (kind === 'boot') return new Date()
    const now = readClock()
    return new Date(now + (clock?.behindMs ?? 0))
  }

  // Written on every change, so that a page loaded after a crash of its
  // process takes the run over as it was.
  function keep(): void {
    const run = runName.value
    if (startTime === null || run === null || (!isRunning.value && !isPaused.value)) return
    const snapshot: RunSnapshot = {
      run,
      clock: kind,
      phase: isRunning.value ? 'running' : 'paused',
      startTime,
      pausedAt,
      lastSeen: kind === 'boot' ? bootNow() : (clock?.lastWall ?? Date.now()),
      behindMs: clock?.behindMs ?? 0,
      elapsedSeconds: elapsedSeconds.value,
      lastChimeMinutes,
    }
    keepSnapshot(snapshotKey, snapshot)
  }

  function count(now: number): void {
    if (startTime === null) return
    elapsedSeconds.value = Math.max(0, Math.floor((now - startTime) / 1000))
    const wholeMinutes = Math.floor(elapsedSeconds.value / 60)
    const mark = Math.floor(wholeMinutes / chimeStepMinutes) * chimeStepMinutes
    // After a jump over several marks only the highest one sounds.
    if (mark > 0 && mark > lastChimeMinutes) {
      lastChimeMinutes = mark
      playChime()
    }
  }

  function tick(): void {
    if (startTime === null) return
    const now = readClock()
    count(now)
    keep()
    // A sleep shows at the answer; the running time counts it then.
    confirmReading(now, () => {})
  }

  function start(): void {
    if (isRunning.value) return
    const resuming = isPaused.value && pausedAt !== null && startTime !== null
    // A new run starts a new watch; a resume notes the steps of the pause.
    if (!resuming) {
      runName.value = newRunName()
      if (kind === 'wall') clock = new ClockSteps(Date.now())
    }
    const now = readClock()
    if (resuming) {
      // Keeps exactly what was counted up to the pause, whatever the clock
      // did meanwhile.
      startTime! += now - pausedAt!
    } else {
      startTime = now - elapsedSeconds.value * 1000
    }
    isRunning.value = true
    isPaused.value = false
    pausedAt = null
    tickHandle = setInterval(tick, tickMs)
    keep()
    // A sleep before the start or resume is no part of the run.
    confirmReading(now, (missedMs) => (startTime! += missedMs))
  }

  function pause(): void {
    if (!isRunning.value) return
    const now = readClock()
    pausedAt = now
    // What the pause keeps is counted up to now, not up to the last tick,
    // which a page that has just come back may not have had yet.
    if (startTime !== null) elapsedSeconds.value = Math.max(0, Math.floor((now - startTime) / 1000))
    isRunning.value = false
    isPaused.value = true
    cancelTick()
    keep()
    // A sleep while running is part of the run: the pause began after it.
    confirmReading(now, (missedMs) => {
      pausedAt! += missedMs
      elapsedSeconds.value = Math.max(0, Math.floor((pausedAt! - startTime!) / 1000))
    })
  }

  function stop(): void {
    cancelTick()
    isRunning.value = false
    isPaused.value = false
    runName.value = null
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

  /**
   * The moment now for an entry: the wall clock (without a boot clock, as
   * `clockNow` gives it) and, with one, the boot clock as the shell reads it.
   * Fails when the shell cannot tell.
   */
  async function readMark(): Promise<ClockMark> {
    if (kind !== 'boot') return { wall: clockNow().getTime(), boot: null }
    const boot = await readBootNow()
    return { wall: Date.now(), boot }
  }

  /**
   * The run's whole seconds as of now, and the moment now. With a boot clock
   * they are read on the shell's clock itself, so that a sleep the page has
   * not seen yet counts. Fails when the shell cannot tell.
   */
  async function readRun(): Promise<{ elapsedSeconds: number; at: ClockMark }> {
    // The moment first: on the wall clock, reading it takes a step of the
    // clock out of the run.
    const at = await readMark()
    if (at.boot === null) return { elapsedSeconds: elapsedNow(), at }
    if (isRunning.value) count(at.boot)
    keep()
    return { elapsedSeconds: elapsedSeconds.value, at }
  }

  const restored = readRunSnapshot()
  if (restored) {
    runName.value = restored.run
    pausedAt = restored.pausedAt
    elapsedSeconds.value = restored.elapsedSeconds
    lastChimeMinutes = restored.lastChimeMinutes
    isRunning.value = restored.phase === 'running'
    isPaused.value = restored.phase === 'paused'
    if (restored.clock === kind) {
      startTime = restored.startTime
    } else {
      // Kept on another clock: what was counted stays, the time the page
      // was down is not known.
      const now = kind === 'boot' ? bootNow() : Date.now()
      startTime = now - restored.elapsedSeconds * 1000
      if (isPaused.value) pausedAt = now
    }
    if (kind === 'wall') {
      // The time the page was down is known only from the wall clock; from
      // here on the new page's monotonic clock watches it.
      const lastSeen = restored.clock === kind ? restored.lastSeen : Date.now()
      clock = new ClockSteps(lastSeen, restored.behindMs, null)
      readClock()
    }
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
    runName,
    start,
    pause,
    stop,
    reset: stop,
    clockNow,
    elapsedNow,
    readMark,
    readRun,
  }
})
