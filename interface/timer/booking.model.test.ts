// The booking flow against a model, over random orders of events: starts,
// pauses, resumes and stops of runs (in the view or from the tray), answers
// that are lost, bookings stored late or never, lists that fail, crashes of
// the page, view changes, sleeps and steps of the clock. Whatever happened,
// once the service is healthy, the run stopped and the Timer view loaded,
// each run is booked once with its running time and nothing else changed.

import { flushPromises, mount } from '@vue/test-utils'
import fc from 'fast-check'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppI18n } from '../app/i18n'
import { useAuthStore } from '../service/auth'
import { useProjectsStore } from '../service/projects'
import { allowConsole } from '../testing/console'
import { installMachineClock, probeBootClock, settleShell } from '../testing/machineClock'
import { setTimeZone } from '../testing/timeZone'
import { timeLogService, type BookingFate, type StoredLog } from '../testing/timeLogService'
import { requestTimeLimitMs } from '../service/client'
import { bookedMinutes } from './timeEntry'
import { useTimerStore } from './timer'
import Timer from './Timer.vue'

const second = 1000
const minute = 60 * second
const hour = 60 * minute
const today = '2025-03-10'

interface ModelRun {
  /** Milliseconds the run has counted so far. */
  counted: number
  paused: boolean
  /** The minutes each booking of it carried, by the service's booking number. */
  bookings: Map<number, number>
}

type Lists = ReturnType<typeof timeLogService>['state']['lists']

interface Model {
  roundTo: number
  run: ModelRun | null
  runs: ModelRun[]
}

interface Real {
  service: ReturnType<typeof timeLogService>
  machine: Awaited<ReturnType<typeof installMachineClock>>
  view: ReturnType<typeof mount>
  roundTo: number
}

const timer = () => useTimerStore()

async function showTimer(real: Real): Promise<void> {
  real.view = mount(Timer, {
    props: { initialProjectId: 1 },
    global: { plugins: [createAppI18n()] },
    attachTo: document.body,
  })
  await flushPromises()
}

function newPinia(roundTo: number): void {
  setActivePinia(createPinia())
  useAuthStore().user = { id: 1, timer_round_to_minutes: roundTo }
  useProjectsStore().items = [{ id: 1, name: 'Webbplats', customer: null }]
}

/** The page's process dies and a new page takes over what the web view kept. */
async function crashAndReload(real: Real): Promise<void> {
  real.service.crash()
  // Clearing the fake timers winds their clock back to its start.
  const now = Date.now()
  vi.clearAllTimers()
  vi.setSystemTime(now)
  real.view.element.remove()
  newPinia(real.roundTo)
  await probeBootClock()
  await showTimer(real)
}

async function press(real: Real, text: string): Promise<boolean> {
  const found = real.view.findAll('button').find((b) => b.text() === text)
  if (!found || found.attributes('disabled') !== undefined) return false
  ;(found.element as HTMLButtonElement).click()
  await flushPromises()
  await settleShell()
  return true
}

/** Follows the page: a run the page found booked is over in the model too. */
function follow(model: Model): void {
  if (model.run && !timer().isRunning && !timer().isPaused) model.run = null
}

const counts = (model: Model, ms: number) => {
  if (model.run && !model.run.paused) model.run.counted += ms
}

class Start implements fc.AsyncCommand<Model, Real> {
  constructor(readonly fromTray: boolean) {}
  check = (model: Readonly<Model>) => model.run === null
  async run(model: Model, real: Real) {
    if (this.fromTray) timer().start()
    else await press(real, 'Starta')
    await settleShell()
    model.run = { counted: 0, paused: false, bookings: new Map() }
    model.runs.push(model.run)
  }
  toString = () => `Start(${this.fromTray ? 'tray' : 'view'})`
}

class Pause implements fc.AsyncCommand<Model, Real> {
  constructor(readonly fromTray: boolean) {}
  check = (model: Readonly<Model>) => model.run !== null && !model.run.paused
  async run(model: Model, real: Real) {
    if (this.fromTray) timer().pause()
    else await press(real, 'Paus')
    await settleShell()
    model.run!.paused = true
  }
  toString = () => `Pause(${this.fromTray ? 'tray' : 'view'})`
}

class Resume implements fc.AsyncCommand<Model, Real> {
  constructor(readonly fromTray: boolean) {}
  check = (model: Readonly<Model>) => model.run?.paused === true
  async run(model: Model, real: Real) {
    if (this.fromTray) timer().start()
    else await press(real, 'Fortsätt')
    await settleShell()
    model.run!.paused = false
  }
  toString = () => `Resume(${this.fromTray ? 'tray' : 'view'})`
}

class Wait implements fc.AsyncCommand<Model, Real> {
  constructor(readonly ms: number) {}
  check = () => true
  async run(model: Model) {
    vi.advanceTimersByTime(this.ms)
    await settleShell()
    counts(model, this.ms)
  }
  toString = () => `Wait(${this.ms / second} s)`
}

class Sleep implements fc.AsyncCommand<Model, Real> {
  constructor(readonly ms: number) {}
  check = () => true
  async run(model: Model, real: Real) {
    real.machine.sleep(this.ms)
    counts(model, this.ms)
  }
  toString = () => `Sleep(${this.ms / minute} min)`
}

class StepClock implements fc.AsyncCommand<Model, Real> {
  constructor(readonly ms: number) {}
  check = () => true
  async run(_model: Model, real: Real) {
    real.machine.step(this.ms)
  }
  toString = () => `StepClock(${this.ms / minute} min)`
}

/**
 * Lets the page's time limit run out on a list that never answers: the run
 * counts on meanwhile.
 */
async function waitOutSilence(model: Model, lists: Lists): Promise<void> {
  if (lists !== 'silent') return
  await vi.advanceTimersByTimeAsync(requestTimeLimitMs)
  await settleShell()
  counts(model, requestTimeLimitMs)
}

/** Stop pressed with the description given, the booking meeting `fate`. */
class Stop implements fc.AsyncCommand<Model, Real> {
  constructor(
    readonly fate: BookingFate,
    readonly lists: Lists,
    readonly crashInFlight: boolean,
  ) {}
  check = (model: Readonly<Model>) => model.run !== null
  async run(model: Model, real: Real) {
    const { state } = real.service
    state.fates = [this.fate]
    state.lists = this.lists
    state.crashOnBooking = this.crashInFlight
    const before = state.bookings.length
    await real.view.find('#timer-description').setValue('Support')
    await press(real, 'Stopp')
    await waitOutSilence(model, this.lists)
    state.lists = 'answered'
    const expected = bookedMinutes(Math.floor(model.run!.counted / second), model.roundTo)
    for (let post = before + 1; post <= state.bookings.length; post++) {
      // Each booking carries the time the run has really counted.
      expect(state.bookings[post - 1]!.body.minutes).toBe(expected)
      model.run!.bookings.set(post, expected)
    }
    if (this.crashInFlight) {
      state.crashOnBooking = false
      await crashAndReload(real)
    }
    follow(model)
  }
  toString = () =>
    `Stop(${this.fate}${this.lists === 'answered' ? '' : `, lists ${this.lists}`}${this.crashInFlight ? ', crash' : ''})`
}

class Land implements fc.AsyncCommand<Model, Real> {
  check = () => true
  async run(_model: Model, real: Real) {
    real.service.land()
  }
  toString = () => 'Land'
}

class Crash implements fc.AsyncCommand<Model, Real> {
  constructor(readonly lists: Lists) {}
  check = () => true
  async run(model: Model, real: Real) {
    real.service.state.lists = this.lists
    await crashAndReload(real)
    await waitOutSilence(model, this.lists)
    real.service.state.lists = 'answered'
    follow(model)
  }
  toString = () => `Crash(${this.lists === 'answered' ? '' : `lists ${this.lists}`})`
}

class ShowAgain implements fc.AsyncCommand<Model, Real> {
  check = () => true
  async run(model: Model, real: Real) {
    real.view.unmount()
    await showTimer(real)
    follow(model)
  }
  toString = () => 'ShowAgain'
}

// Failing or silent lists and crashes in flight are seldom: more would hide
// the other orders of events behind them.
const seldom = fc.constantFrom(false, false, false, true)
const lists = fc.constantFrom<Lists>('answered', 'answered', 'answered', 'failing', 'silent')

const stop = fc
  .tuple(
    fc.constantFrom<BookingFate>('answered', 'storedUnanswered', 'lost', 'refused', 'late'),
    lists,
    seldom,
  )
  .map(([fate, listsFail, crash]) => new Stop(fate, listsFail, crash))
const start = fc.boolean().map((tray) => new Start(tray))

// Starts and stops come more often than the rest: a run's bookings are what
// the model is about.
const commands = [
  start,
  start,
  stop,
  stop,
  stop,
  fc.boolean().map((tray) => new Pause(tray)),
  fc.boolean().map((tray) => new Resume(tray)),
  fc
    .oneof(fc.integer({ min: 1, max: 59 }), fc.integer({ min: 60, max: 600 }))
    .map((s) => new Wait(s * second)),
  fc.integer({ min: 1, max: 60 }).map((m) => new Sleep(m * minute)),
  fc.constantFrom(-3, -1, 1, 2).map((h) => new StepClock(h * hour)),
  fc.constant(new Land()),
  lists.map((answer) => new Crash(answer)),
  fc.constant(new ShowAgain()),
]

// Entries that were there before, just like a short run booked from the tray
// or the view in the first minute.
const seed = (roundTo: number): StoredLog[] =>
  [null, '09:00'].flatMap((start, index) =>
    [0, roundTo].map((minutes) => ({
      id: 2 * index + minutes + 1,
      project_id: 1,
      date: today,
      minutes,
      end_time: '09:00',
      start_time: start,
      is_billable: true,
      description: 'Support',
    })),
  )

afterEach(() => {
  vi.useRealTimers()
})

/**
 * Runs `sequence` from a fresh page on a service holding the seed, then
 * heals the service, stops the run and shows the Timer view again, and
 * checks what the service holds.
 */
async function bookingHolds(roundTo: number, sequence: Iterable<fc.AsyncCommand<Model, Real>>) {
  vi.useFakeTimers({
    now: new Date(`${today}T08:00:00Z`),
    toFake: ['Date', 'setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'performance'],
  })
  sessionStorage.clear()
  document.body.innerHTML = ''
  const machine = await installMachineClock()
  const service = timeLogService(seed(roundTo))
  newPinia(roundTo)
  const real = { service, machine, roundTo } as Real
  await showTimer(real)
  const model: Model = { roundTo, run: null, runs: [] }
  await fc.asyncModelRun(() => ({ model, real }), sequence)

  // The service is healthy again, the late bookings have landed, and the
  // person stops the run and comes back to the Timer view.
  service.state.fates = []
  service.land()
  for (let tries = 0; model.run && tries < 3; tries++) {
    await new Stop('answered', 'answered', false).run(model, real)
  }
  expect(model.run).toBeNull()
  real.view.unmount()
  await showTimer(real)

  const logs = service.state.logs
  expect(logs.filter((log) => log.post === undefined)).toEqual(seed(roundTo))
  for (const run of model.runs) {
    const entries = logs.filter((log) => run.bookings.has(log.post!))
    expect(entries).toHaveLength(1)
    // The run's latest booking that the service stored holds its whole
    // time; an earlier one the same as it may stand in for it.
    const stored = [...run.bookings.keys()].filter((post) => service.state.stored.has(post))
    expect(entries[0]!.minutes).toBe(run.bookings.get(Math.max(...stored)))
  }
  const fromRuns = model.runs.flatMap((run) => [...run.bookings.keys()])
  expect(logs.filter((log) => log.post !== undefined && !fromRuns.includes(log.post))).toEqual([])
  real.view.unmount()
  useTimerStore().stop()
  vi.useRealTimers()
}

describe('booking model', () => {
  beforeEach(() => {
    allowConsole('error', 'Failed to save time log:')
    allowConsole('error', 'Failed to fetch todays logs:')
    allowConsole('warn', 'Could not play notification sound:')
    setTimeZone('Europe/Stockholm')
  })

  // Orders of events the model once shrank a fault to.
  it.each(
    [
      [
        new Start(false),
        new Stop('late', 'answered', false),
        new Stop('late', 'answered', false),
        new Land(),
      ],
      [
        new Start(false),
        new Stop('late', 'answered', false),
        new Stop('answered', 'answered', false),
      ],
      [new Start(false), new Stop('lost', 'answered', false), new Sleep(minute)],
      [new Start(false), new StepClock(2 * hour), new Stop('answered', 'answered', false)],
    ].map((sequence) => ({ name: sequence.join(', '), sequence })),
  )('$name', async ({ sequence }) => {
    await bookingHolds(1, sequence)
  })

  it('books each run once, with its time, and touches nothing else', async () => {
    await fc.assert(
      fc.asyncProperty(
        fc.constantFrom(1, 15),
        fc.commands(commands, { maxCommands: 25 }),
        bookingHolds,
      ),
      { numRuns: 300 },
    )
  }, 120_000)
})
