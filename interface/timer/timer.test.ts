import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { allowConsole } from '../testing/console'
import { playChime } from './chime'
import { installMachineClock, probeBootClock, settleShell } from '../testing/machineClock'
import { useTimerStore } from './timer'

const second = 1000
const minute = 60 * second

/** Records every tone: one audio context is opened per chime. */
class FakeAudioContext {
  static opened: FakeAudioContext[] = []
  currentTime = 12.5
  state = 'suspended'
  destination = { name: 'speakers' }
  resumed = 0
  closed = 0
  oscillator = {
    type: '',
    frequency: { value: 0 },
    connectedTo: null as unknown,
    started: -1,
    stopped: -1,
    onended: null as null | (() => void),
    connect(node: unknown) {
      this.connectedTo = node
    },
    start(at: number) {
      this.started = at
    },
    stop(at: number) {
      this.stopped = at
    },
  }
  gainNode = {
    connectedTo: null as unknown,
    gain: {
      events: [] as [string, number, number][],
      setValueAtTime(value: number, at: number) {
        this.events.push(['set', value, at])
      },
      exponentialRampToValueAtTime(value: number, at: number) {
        this.events.push(['ramp', value, at])
      },
    },
    connect(node: unknown) {
      this.connectedTo = node
    },
  }
  constructor() {
    FakeAudioContext.opened.push(this)
  }
  createOscillator() {
    return this.oscillator
  }
  createGain() {
    return this.gainNode
  }
  resume() {
    this.resumed++
    this.state = 'running'
    return Promise.resolve()
  }
  close() {
    this.closed++
    return Promise.resolve()
  }
}

beforeEach(() => {
  setActivePinia(createPinia())
  vi.useFakeTimers({ now: new Date('2025-03-10T08:00:00Z') })
  FakeAudioContext.opened = []
  vi.stubGlobal('AudioContext', FakeAudioContext)
})

afterEach(() => {
  vi.useRealTimers()
})

type Timer = ReturnType<typeof useTimerStore>

const chimes = () => FakeAudioContext.opened.length
const wait = (ms: number) => vi.advanceTimersByTime(ms)
// The machine slept or the clock moved: time passes without ticks.
const jump = (ms: number) => vi.setSystemTime(Date.now() + ms)

describe('timer store', () => {
  it.each([
    {
      name: 'a second start while running keeps one tick and changes nothing',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(1500)
        timer.start()
        expect(vi.getTimerCount()).toBe(1)
        wait(1000)
      },
      elapsed: 2,
      state: 'running',
    },
    {
      name: 'pause in idle changes nothing',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.pause()
        expect(vi.getTimerCount()).toBe(0)
      },
      elapsed: 0,
      state: 'idle',
    },
    {
      name: 'a second pause does not move the pause start',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(3 * second)
        timer.pause()
        wait(2 * second)
        timer.pause()
        wait(2 * second)
        timer.start()
        wait(second)
      },
      elapsed: 4,
      state: 'running',
    },
    {
      name: 'stop before the first tick leaves zero',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(900)
        timer.stop()
        expect(vi.getTimerCount()).toBe(0)
      },
      elapsed: 0,
      state: 'idle',
    },
    {
      name: 'reset after a run clears everything',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(5 * second)
        timer.pause()
        timer.reset()
      },
      elapsed: 0,
      state: 'idle',
    },
  ])('$name', ({ run, elapsed, state }) => {
    const timer = useTimerStore()
    run(timer)
    expect(timer.elapsedSeconds).toBe(elapsed)
    const actual = timer.isRunning ? 'running' : timer.isPaused ? 'paused' : 'idle'
    expect(actual).toBe(state)
  })

  it('shows the last tick while paused and counts the part-second after the resume', () => {
    const timer = useTimerStore()
    timer.start()
    wait(3900)
    timer.pause()
    expect(timer.elapsedSeconds).toBe(3)
    wait(10 * minute)
    expect(timer.elapsedSeconds).toBe(3)
    timer.start()
    expect(timer.elapsedSeconds).toBe(3)
    wait(second)
    expect(timer.elapsedSeconds).toBe(4)
    wait(100)
    expect(timer.elapsedSeconds).toBe(4)
  })

  // `jump` moves the wall clock alone: a step of the clock, or a sleep of the
  // machine during which the monotonic clock stood still. A forward jump with
  // no step back before it is taken for a sleep and counts.
  it.each([
    {
      name: 'a sleep of 2 min',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        jump(2 * minute)
        wait(second)
      },
      elapsed: [121, 122],
    },
    {
      name: 'back 1 h, put right 10 s later',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(5 * second)
        jump(-60 * minute)
        wait(10 * second)
        jump(60 * minute)
        wait(second)
      },
      elapsed: [16, 17],
    },
    {
      name: 'back 3 h, then forward 2 h',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(5 * second)
        jump(-3 * 60 * minute)
        wait(5 * second)
        jump(2 * 60 * minute)
        wait(second)
      },
      elapsed: [11, 12],
    },
    {
      name: 'a sleep of 2 h, then back 3 h',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(10 * second)
        jump(2 * 60 * minute)
        wait(second)
        expect(timer.elapsedSeconds).toBe(7211)
        jump(-3 * 60 * minute)
        wait(second)
      },
      elapsed: [7212, 7213],
    },
    {
      name: 'back 1 h, then forward 3 h: the hour puts it right, the rest is a sleep',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(10 * second)
        jump(-60 * minute)
        wait(second)
        jump(3 * 60 * minute)
        wait(second)
      },
      elapsed: [7212, 7213],
    },
    {
      name: 'back before the start of the run',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        jump(-5 * minute)
        wait(second)
      },
      elapsed: [1, 2],
    },
    {
      name: 'back between a tick and a pause',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(10 * second + 500)
        jump(-60 * minute)
        timer.pause()
        wait(5 * second)
        timer.start()
        wait(second)
      },
      elapsed: [11, 12],
    },
    {
      name: 'back 1 h while paused, put right after the resume',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(10 * second)
        timer.pause()
        jump(-60 * minute)
        wait(5 * second)
        timer.start()
        wait(second)
        jump(60 * minute)
        wait(second)
      },
      elapsed: [12, 13],
    },
    {
      name: 'back 1 h and put right, both while paused',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(10 * second)
        timer.pause()
        jump(-60 * minute)
        wait(5 * second)
        jump(60 * minute)
        timer.start()
        wait(second)
      },
      elapsed: [11, 12],
    },
    {
      name: 'back 1 h while running, put right while paused',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(10 * second)
        jump(-60 * minute)
        wait(second)
        timer.pause()
        jump(60 * minute)
        timer.start()
        wait(second)
        // The step back was put right: a later sleep counts in full.
        jump(30 * minute)
        wait(second)
      },
      elapsed: [1813, 1814],
    },
  ])('counts only time that passed: $name', ({ run, elapsed }) => {
    const timer = useTimerStore()
    run(timer)
    const seen = [timer.elapsedSeconds]
    for (let tick = 1; tick < elapsed.length; tick++) {
      wait(second)
      seen.push(timer.elapsedSeconds)
    }
    expect(seen).toEqual(elapsed)
  })

  it.each([
    { name: 'back 1 h and put right', steps: [-60, 60], shift: 0 },
    { name: 'back 3 h, forward 2 h', steps: [-180, 120], shift: 60 },
    { name: 'a sleep of 2 h, then back 3 h', steps: [120, -180], shift: 180 },
  ])('tells the moment on the run’s own clock after $name', ({ steps, shift }) => {
    const timer = useTimerStore()
    expect(timer.clockNow().getTime()).toBe(Date.now())
    timer.start()
    for (const step of steps) {
      wait(5 * second)
      jump(step * minute)
    }
    expect(timer.clockNow().getTime()).toBe(Date.now() + shift * minute)
    timer.stop()
    expect(timer.clockNow().getTime()).toBe(Date.now())
  })
})

describe('half-hour chime', () => {
  it('sounds first on the tick at 1800 s, once', () => {
    const timer = useTimerStore()
    timer.start()
    wait(1799 * second)
    expect(timer.elapsedSeconds).toBe(1799)
    expect(chimes()).toBe(0)
    wait(second)
    expect(chimes()).toBe(1)
    wait(10 * minute)
    expect(chimes()).toBe(1)
  })

  it.each([
    {
      name: 'a run paused at 31 min chimes next at 60, not again at 30',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(31 * minute)
        timer.pause()
        wait(10 * minute)
        timer.start()
        wait(29 * minute - second)
      },
      before: 1,
    },
    {
      name: 'a jump from 29 to 95 min chimes once and next at 120',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(29 * minute)
        expect(chimes()).toBe(0)
        jump(66 * minute)
        wait(second)
        expect(timer.elapsedSeconds).toBe(95 * 60 + 1)
        expect(chimes()).toBe(1)
        wait(25 * minute - 2 * second)
      },
      before: 1,
    },
    {
      name: 'a new run after stop chimes again at 30',
      run(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(30 * minute)
        timer.stop()
        timer.start()
        wait(30 * minute - second)
      },
      before: 1,
    },
  ])('$name', ({ run, before }) => {
    const timer = useTimerStore()
    run(timer)
    expect(chimes()).toBe(before)
    wait(second)
    expect(chimes()).toBe(before + 1)
  })

  it.each([
    {
      name: 'no context can be opened',
      audio: class {
        constructor() {
          throw new DOMException('No audio output', 'NotSupportedError')
        }
      },
    },
    {
      // WebKitGTK without a sound device.
      name: 'the context never starts',
      audio: class extends FakeAudioContext {
        override resume() {
          this.resumed++
          return new Promise<void>(() => {})
        }
      },
    },
    {
      name: 'the context refuses to start',
      audio: class extends FakeAudioContext {
        override resume() {
          return Promise.reject(new DOMException('No device', 'InvalidStateError'))
        }
      },
    },
  ])('warns once per mark when $name, closes the context and runs on', async ({ audio }) => {
    allowConsole('warn', 'Could not play notification sound:')
    vi.stubGlobal('AudioContext', audio)
    const timer = useTimerStore()
    timer.start()
    await vi.advanceTimersByTimeAsync(61 * minute)
    expect(timer.elapsedSeconds).toBe(61 * 60)
    const warnings = vi.mocked(console.warn).mock.calls
    expect(warnings).toHaveLength(2)
    expect(warnings[0]![0]).toBe('Could not play notification sound:')
    expect(FakeAudioContext.opened.map((context) => context.closed)).toEqual(
      FakeAudioContext.opened.map(() => 1),
    )
  })
})

describe('playChime', () => {
  it('plays half a second of 880 Hz sine, fading from 0.3 to 0.01, without waiting', () => {
    playChime()
    playChime()
    expect(chimes()).toBe(2)
    const [context] = FakeAudioContext.opened
    const { oscillator, gainNode } = context!
    expect(oscillator.type).toBe('sine')
    expect(oscillator.frequency.value).toBe(880)
    expect(oscillator.connectedTo).toBe(gainNode)
    expect(gainNode.connectedTo).toBe(context!.destination)
    expect(gainNode.gain.events).toEqual([
      ['set', 0.3, 12.5],
      ['ramp', 0.01, 13],
    ])
    expect([oscillator.started, oscillator.stopped]).toEqual([12.5, 13])
    expect(context!.resumed).toBe(1)
    oscillator.onended?.()
    expect(context!.closed).toBe(1)
  })
})

// The page's process died: its ticks are gone, and a new page on the same
// web view creates the store anew from what the old one kept.
function crashAndReload() {
  const now = Date.now()
  // Clearing the fake timers also winds their clock back to its start.
  vi.clearAllTimers()
  vi.setSystemTime(now)
  setActivePinia(createPinia())
  return useTimerStore()
}

describe('a run taken over by the page after a crash', () => {
  it.each([
    {
      name: 'running: the same run counts on',
      before(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(65 * second)
      },
      after: () => wait(second),
      elapsed: [65, 66],
      state: 'running',
    },
    {
      name: 'paused: stays paused with its time, resumes from there',
      before(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(40 * second)
        timer.pause()
        wait(5 * minute)
      },
      after(timer: ReturnType<typeof useTimerStore>) {
        wait(5 * second)
        expect(timer.isPaused).toBe(true)
        timer.start()
        wait(second)
      },
      elapsed: [40, 41],
      state: 'running',
    },
    {
      name: 'the clock set back while the page was down',
      before(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(65 * second)
        jump(-60 * minute)
      },
      after: () => wait(second),
      elapsed: [65, 66],
      state: 'running',
    },
    {
      name: 'the clock set back before the crash, put right after it',
      before(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(65 * second)
        jump(-60 * minute)
        wait(second)
      },
      after() {
        wait(second)
        jump(60 * minute)
        wait(second)
      },
      elapsed: [66, 68],
      state: 'running',
    },
    {
      name: 'paused, the clock set back while the page was down and put right after it',
      before(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(40 * second)
        timer.pause()
        jump(-60 * minute)
      },
      after(timer: ReturnType<typeof useTimerStore>) {
        jump(60 * minute)
        timer.start()
        wait(second)
        // Put right already: this one is a sleep.
        jump(20 * minute)
        wait(second)
      },
      elapsed: [40, 1242],
      state: 'running',
    },
    {
      name: 'a stopped run leaves nothing to take over',
      before(timer: ReturnType<typeof useTimerStore>) {
        timer.start()
        wait(65 * second)
        timer.stop()
      },
      after: () => wait(second),
      elapsed: [0, 0],
      state: 'idle',
    },
  ])('$name', ({ before, after, elapsed, state }) => {
    before(useTimerStore())
    const timer = crashAndReload()
    const seen = [timer.elapsedSeconds]
    after(timer)
    seen.push(timer.elapsedSeconds)
    expect(seen).toEqual(elapsed)
    const actual = timer.isRunning ? 'running' : timer.isPaused ? 'paused' : 'idle'
    expect(actual).toBe(state)
    expect(vi.getTimerCount()).toBe(state === 'running' ? 1 : 0)
  })

  // The page was down for a while and never ticked since it came back: a
  // stop or a pause right then still counts every second up to now.
  it.each([
    { name: 'read at once', act: (timer: Timer) => timer.elapsedSeconds, elapsed: 95 },
    {
      name: 'paused before the first tick',
      act: (timer: Timer) => (wait(300), timer.pause(), timer.elapsedSeconds),
      elapsed: 95,
    },
    {
      name: 'resumed, then booked before the first tick',
      act: (timer: Timer) => (
        timer.pause(),
        jump(10 * minute),
        timer.start(),
        jump(900),
        timer.elapsedNow()
      ),
      elapsed: 95,
    },
  ])('counts the time the page was down: $name', ({ act, elapsed }) => {
    useTimerStore().start()
    wait(5 * second)
    const now = Date.now()
    vi.clearAllTimers()
    vi.setSystemTime(now + 90 * second)
    setActivePinia(createPinia())
    expect(act(useTimerStore())).toBe(elapsed)
  })

  it('does not chime again for a mark the run already chimed', () => {
    useTimerStore().start()
    wait(31 * minute)
    expect(chimes()).toBe(1)
    crashAndReload()
    wait(10 * minute)
    expect(chimes()).toBe(1)
    wait(20 * minute)
    expect(chimes()).toBe(2)
  })

  it.each(['not json', '[]', '{"phase":"running","startTime":1}', '{"phase":"paused"}'])(
    'starts idle from a kept record it cannot read: %s',
    (kept) => {
      sessionStorage.setItem('tallyra.timer', kept)
      const timer = useTimerStore()
      expect([timer.isRunning, timer.isPaused, timer.elapsedSeconds]).toEqual([false, false, 0])
    },
  )
})

describe("a run on the shell's boot clock", () => {
  const hour = 60 * minute
  type Machine = Awaited<ReturnType<typeof installMachineClock>>
  type Act = (timer: Timer, machine: Machine) => void | Promise<void>

  beforeEach(() => {
    vi.useFakeTimers({
      now: new Date('2025-03-10T08:00:00Z'),
      toFake: ['Date', 'setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'performance'],
    })
  })

  it.each<{ name: string; act: Act; elapsed: number }>([
    {
      name: 'a step of the wall clock forward is no work',
      act(_timer, machine) {
        wait(3 * second)
        machine.step(2 * hour)
        wait(3 * second)
      },
      elapsed: 6,
    },
    {
      name: 'a step back and one forward neither take nor add',
      act(_timer, machine) {
        wait(5 * second)
        machine.step(-hour)
        wait(10 * second)
        machine.step(hour)
        wait(2 * second)
      },
      elapsed: 17,
    },
    {
      name: 'a sleep while running counts',
      act(_timer, machine) {
        wait(5 * second)
        machine.sleep(2 * hour)
        wait(second)
      },
      elapsed: 7206,
    },
    {
      name: 'a sleep while paused does not count',
      async act(timer, machine) {
        wait(5 * second)
        timer.pause()
        await settleShell()
        machine.sleep(2 * hour)
        timer.start()
        await settleShell()
        wait(2 * second)
      },
      elapsed: 7,
    },
    {
      name: 'a sleep just before a pause counts, though no tick saw it',
      async act(timer, machine) {
        wait(5 * second)
        machine.sleep(hour)
        timer.pause()
        await settleShell()
      },
      elapsed: 3605,
    },
  ])('$name', async ({ act, elapsed }) => {
    const machine = await installMachineClock()
    allowConsole('warn', 'Could not play notification sound:')
    const timer = useTimerStore()
    timer.start()
    await settleShell()
    await act(timer, machine)
    await settleShell()
    expect((await timer.readRun()).elapsedSeconds).toBe(elapsed)
  })

  it('a sleep before the start is no part of the run', async () => {
    const machine = await installMachineClock()
    machine.sleep(8 * hour)
    const timer = useTimerStore()
    timer.start()
    await settleShell()
    wait(90 * second)
    expect((await timer.readRun()).elapsedSeconds).toBe(90)
  })

  it('a page that comes back after a crash counts the real time it was down', async () => {
    const machine = await installMachineClock()
    useTimerStore().start()
    wait(5 * second)
    machine.step(-hour)
    const timer = crashAndReload()
    // The new page asks the shell for its clock before anything else.
    await probeBootClock()
    wait(3 * second)
    machine.step(hour)
    wait(2 * second)
    expect((await timer.readRun()).elapsedSeconds).toBe(10)
  })
})
