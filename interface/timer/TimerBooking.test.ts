// The Timer view's bookings whose answer was lost: each run ends as one
// entry with its time, whatever happens between Stop and the answer.

import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppI18n } from '../app/i18n'
import { useAuthStore } from '../service/auth'
import { useProjectsStore } from '../service/projects'
import { allowConsole } from '../testing/console'
import { installMachineClock, probeBootClock, settleShell } from '../testing/machineClock'
import { setTimeZone } from '../testing/timeZone'
import { timeLogService, type StoredLog } from '../testing/timeLogService'
import { useTimerStore } from './timer'
import Timer from './Timer.vue'

const second = 1000
const minute = 60 * second
const hour = 60 * minute
const today = '2025-03-10'

let timer: ReturnType<typeof useTimerStore>

/** A page as it starts: its stores anew, from what the web view kept. */
function newPage(roundTo = 1) {
  setActivePinia(createPinia())
  useAuthStore().user = { id: 1, timer_round_to_minutes: roundTo }
  useProjectsStore().items = [{ id: 1, name: 'Webbplats', customer: null }]
  timer = useTimerStore()
}

async function mountTimer() {
  const view = mount(Timer, {
    props: { initialProjectId: 1 },
    global: { plugins: [createAppI18n()] },
    attachTo: document.body,
  })
  await flushPromises()
  return view
}

type View = Awaited<ReturnType<typeof mountTimer>>

async function press(view: View, text: string) {
  const found = view.findAll('button').find((b) => b.text() === text)
  if (!found) throw new Error(`no button "${text}" in: ${view.text()}`)
  // A click as the web view sends it: the test utilities stamp theirs with the
  // wall clock, which Vue drops when the clock went back after the button was drawn.
  found.element.click()
  await flushPromises()
}

const errorBox = (view: View) => view.find('.bg-red-50')
const notes = (view: View) => view.findAll('.booking-note').map((note) => note.text())
const rowsShown = (view: View) => view.findAll('li.today-entry').length

/**
 * The page's process dies: its ticks and the answers to what it asked for
 * are lost, and what it kept in the web view's storage stays.
 */
function crash(view: View, service: ReturnType<typeof timeLogService>) {
  service.crash()
  // Clearing the fake timers winds their clock back to its start.
  const now = Date.now()
  vi.clearAllTimers()
  vi.setSystemTime(now)
  view.element.remove()
}

/** Starts a run in the view with `text` as its description. */
async function startRun(view: View, text = 'Support') {
  await press(view, 'Starta')
  await view.find('#timer-description').setValue(text)
}

beforeEach(() => {
  vi.useFakeTimers({
    now: new Date(`${today}T08:00:00Z`),
    toFake: ['Date', 'setInterval', 'clearInterval', 'performance'],
  })
  setTimeZone('Europe/Stockholm')
  document.body.innerHTML = ''
  newPage()
  allowConsole('error', 'Failed to save time log:')
})

afterEach(() => {
  timer.stop()
  vi.useRealTimers()
})

describe('a booking whose answer was lost', () => {
  it('is not booked again after a Pause and a Resume', async () => {
    const service = timeLogService()
    service.state.fates.push('storedUnanswered')
    const view = await mountTimer()
    await startRun(view)
    vi.advanceTimersByTime(2 * minute)
    await press(view, 'Stopp')
    expect(errorBox(view).text()).toBe('Kunde inte spara tiden. Försök igen.')
    expect(notes(view)).toEqual([
      'Svaret på den senaste sparningen kom inte fram. Tiden letas upp hos tjänsten innan den sparas igen.',
    ])

    await press(view, 'Paus')
    await press(view, 'Fortsätt')
    vi.advanceTimersByTime(minute)
    await press(view, 'Stopp')
    expect(service.state.logs).toHaveLength(1)
    expect(service.state.logs[0]!.minutes).toBe(2)
    expect(timer.isRunning).toBe(false)
    expect(rowsShown(view)).toBe(1)
    expect(notes(view)).toEqual([])
  })

  it('after a crash whose look failed, is not booked again after a Pause and a Resume', async () => {
    allowConsole('error', 'Failed to fetch todays logs:')
    const service = timeLogService()
    service.state.fates.push('storedUnanswered')
    let view = await mountTimer()
    await startRun(view)
    vi.advanceTimersByTime(2 * minute)
    await press(view, 'Stopp')

    crash(view, service)
    service.state.lists = 'failing'
    newPage()
    view = await mountTimer()
    expect(timer.isRunning).toBe(true)
    expect(errorBox(view).text()).toBe('Kunde inte spara tiden. Försök igen.')

    service.state.lists = 'answered'
    await press(view, 'Paus')
    await press(view, 'Fortsätt')
    await press(view, 'Stopp')
    expect(service.state.logs).toHaveLength(1)
    expect(timer.isRunning).toBe(false)
  })

  it('does not take a second run of the same minute for the first', async () => {
    newPage(15)
    const first: StoredLog = {
      id: 7,
      project_id: 1,
      date: today,
      minutes: 15,
      end_time: '09:00',
      start_time: null,
      is_billable: true,
      description: 'Support',
    }
    const service = timeLogService([first])
    service.state.fates.push('lost')
    const view = await mountTimer()
    // Started from the tray: no start clock.
    timer.start()
    await view.find('#timer-description').setValue('Support')
    vi.advanceTimersByTime(20 * second)
    await press(view, 'Stopp')
    await press(view, 'Stopp')
    expect(service.state.logs.map((log) => [log.id, log.minutes])).toEqual([
      [7, 15],
      [1000, 15],
    ])
    expect(timer.isRunning).toBe(false)
  })

  it('that lands late beside the run booked anew is taken out, and nothing else', async () => {
    // An entry that looks the same but was there before the booking.
    const earlier: StoredLog = {
      id: 7,
      project_id: 1,
      date: today,
      minutes: 2,
      end_time: '09:02',
      start_time: '09:00',
      is_billable: true,
      description: 'Support',
    }
    const service = timeLogService([earlier])
    service.state.fates.push('late')
    let view = await mountTimer()
    await startRun(view)
    vi.advanceTimersByTime(2 * minute)
    await press(view, 'Stopp')
    vi.advanceTimersByTime(3 * minute)
    await press(view, 'Stopp')
    expect(timer.isRunning).toBe(false)
    service.land()
    expect(service.state.logs.map((log) => log.minutes)).toEqual([2, 5, 2])

    view.unmount()
    view = await mountTimer()
    expect(service.state.logs.map((log) => [log.id, log.minutes])).toEqual([
      [7, 2],
      [1000, 5],
    ])
    expect(rowsShown(view)).toBe(2)
    expect(notes(view)).toEqual([
      'En tid som hade sparats två gånger togs bort, så att den nu finns en gång.',
    ])
  })

  it('waits for the look at a Stop asked for meanwhile, then books', async () => {
    const service = timeLogService()
    service.state.fates.push('lost')
    let view = await mountTimer()
    await startRun(view)
    await press(view, 'Stopp')

    // The view is shown anew (the tray's Stop does so) while the service is slow.
    view.unmount()
    let release!: () => void
    const slow = new Promise<void>((resolve) => (release = resolve))
    const fetch = globalThis.fetch
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      await slow
      return fetch(url, init)
    })
    view = await mountTimer()
    await view.find('#timer-description').setValue('Support')
    expect(view.findAll('button').map((b) => b.text())).toContain('Sparar...')
    void (view.vm as unknown as { stopTimer(): Promise<void> }).stopTimer()
    release()
    await flushPromises()
    expect(service.state.logs).toHaveLength(1)
    expect(timer.isRunning).toBe(false)
  })
})

describe("a booking measured on the shell's boot clock", () => {
  beforeEach(() => allowConsole('warn', 'Could not play notification sound:'))

  // Three seconds of the run, the clock's move, then three more seconds.
  it.each([
    {
      name: 'the wall clock stepped forward 2 h',
      move: ['step', 2 * hour],
      booked: { minutes: 1, start_time: '11:00', end_time: '11:00' },
    },
    {
      name: 'a sleep of 2 h',
      move: ['sleep', 2 * hour],
      booked: { minutes: 121, start_time: '09:00', end_time: '11:00' },
    },
    {
      name: 'the clock set back 1 h, then put right',
      move: ['step', -hour],
      after: ['step', hour],
      booked: { minutes: 1, start_time: '09:00', end_time: '09:00' },
    },
    {
      name: 'the clock set back 1 h and left',
      move: ['step', -hour],
      booked: { minutes: 1, start_time: '08:00', end_time: '08:00' },
    },
  ] as { name: string; move: Move; after?: Move; booked: object }[])(
    'books the time that passed after $name',
    async ({ move, after, booked }) => {
      const machine = await installMachineClock()
      newPage()
      const service = timeLogService()
      const view = await mountTimer()
      await startRun(view)
      await settleShell()
      vi.advanceTimersByTime(3 * second)
      machine[move[0]](move[1])
      vi.advanceTimersByTime(3 * second)
      if (after) machine[after[0]](after[1])
      await press(view, 'Stopp')
      expect(service.state.logs).toMatchObject([booked])
    },
  )

  it('books the seconds that passed across a crash, the clock set back and put right meanwhile', async () => {
    const machine = await installMachineClock()
    newPage()
    const service = timeLogService()
    let view = await mountTimer()
    await startRun(view)
    await settleShell()
    vi.advanceTimersByTime(5 * second)
    machine.step(-hour)
    vi.advanceTimersByTime(2 * second)
    crash(view, service)
    machine.step(hour)
    vi.advanceTimersByTime(3 * second)
    newPage()
    await probeBootClock()
    view = await mountTimer()
    await press(view, 'Stopp')
    expect(service.state.logs).toMatchObject([{ minutes: 1, end_time: '09:00' }])
  })
})

type Move = ['step' | 'sleep', number]
