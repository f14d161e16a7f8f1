import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppI18n } from '../app/i18n'
import { useAuthStore } from '../service/auth'
import { setApiUrl, setToken } from '../service/client'
import { useProjectsStore } from '../service/projects'
import type { TimeLogRecord } from '../service/types'
import { allowConsole } from '../testing/console'
import { fakeIntersections } from '../testing/intersection'
import { installFakeShell } from '../testing/fakeShell'
import { setTimeZone } from '../testing/timeZone'
import { answerConfirm } from '../testing/views'
import { useTimerStore } from './timer'
import Timer from './Timer.vue'

const api = 'http://127.0.0.1:8787/api'
const second = 1000

const projects = [
  { id: 1, name: 'Webbplats', customer: { name: 'Acme AB' } },
  { id: 3, name: 'Intern administration', customer: null },
]

interface Sent {
  method: string
  path: string
  body?: Record<string, unknown>
}

type Route = (sent: Sent) => unknown

/**
 * The service as the view sees it: answers by "METHOD /path" (query left out)
 * and keeps every request in order. A route may answer a Response of its own.
 */
function fakeService(routes: Record<string, Route> = {}) {
  const sent: Sent[] = []
  const defaults: Record<string, Route> = {
    'GET /time-logs': () => [],
    'POST /time-logs': () => Response.json({ id: 99 }, { status: 201 }),
    'PATCH /time-logs/:id': () => ({}),
    'DELETE /time-logs/:id': () => new Response(null, { status: 204 }),
  }
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const path = url.slice(api.length)
      const request: Sent = { method: init.method ?? 'GET', path }
      if (typeof init.body === 'string') request.body = JSON.parse(init.body)
      sent.push(request)
      const key = `${request.method} ${path.split('?')[0]!.replace(/\/\d+$/, '/:id')}`
      const answer = await (routes[key] ?? defaults[key])!(request)
      return answer instanceof Response ? answer : Response.json(answer)
    }),
  )
  return {
    sent,
    posts: () => sent.filter((s) => s.method === 'POST'),
    lists: () => sent.filter((s) => s.method === 'GET'),
  }
}

function mountTimer(initialProjectId: number | null = 1) {
  return mount(Timer, {
    props: { initialProjectId },
    global: { plugins: [createAppI18n()] },
    attachTo: document.body,
  })
}

type View = ReturnType<typeof mountTimer>

const button = (view: View, text: string) => {
  const found = view.findAll('button').find((b) => b.text() === text)
  if (!found) throw new Error(`no button "${text}" in: ${view.text()}`)
  return found
}
const hasButton = (view: View, text: string) =>
  view.findAll('button').some((b) => b.text() === text)
const description = (view: View) => view.find<HTMLInputElement>('#timer-description')
const entryRows = (view: View) => view.findAll('li.today-entry')

let timer: ReturnType<typeof useTimerStore>

beforeEach(() => {
  setActivePinia(createPinia())
  vi.useFakeTimers({ now: new Date('2025-03-10T08:00:00Z'), toFake: ['Date', 'setInterval'] })
  setApiUrl(api)
  setToken('tok-1')
  useAuthStore().user = { id: 1, timer_round_to_minutes: 15 }
  useProjectsStore().items = structuredClone(projects)
  timer = useTimerStore()
  document.body.innerHTML = ''
})

afterEach(() => {
  timer.stop()
  vi.useRealTimers()
})

describe('Timer save', () => {
  it('books the run on the UTC date, rounded, trimmed, with start and end, then resets', async () => {
    // East of UTC, half an hour after local midnight.
    setTimeZone('Europe/Stockholm')
    vi.setSystemTime(new Date('2024-03-09T23:05:00Z'))
    const service = fakeService()
    const view = mountTimer()
    await flushPromises()
    await button(view, 'Starta').trigger('click')
    expect(view.text()).toContain('Webbplats · Acme AB')
    expect(view.text()).toContain('Kör')
    vi.advanceTimersByTime(25 * 60 * second + 61 * second)
    await description(view).setValue('  Ny startsida  ')
    await view.find('input[type="checkbox"]').setValue(true)
    await button(view, 'Stopp').trigger('click')
    await flushPromises()

    const post = service.posts()[0]!
    expect(Object.keys(post.body!)).toEqual([
      'project_id',
      'date',
      'minutes',
      'end_time',
      'is_billable',
      'description',
      'start_time',
    ])
    expect(post.body).toEqual({
      project_id: 1,
      date: '2024-03-09',
      minutes: 30,
      end_time: '00:31',
      is_billable: false,
      description: 'Ny startsida',
      start_time: '00:05',
    })
    // Loaded with the view, looked at just before the booking, then again.
    expect(service.lists().map((s) => s.path)).toEqual([
      '/time-logs?from=2024-03-09&to=2024-03-09',
      '/time-logs?from=2024-03-09&to=2024-03-09',
      '/time-logs?from=2024-03-09&to=2024-03-09',
    ])
    expect(timer.isRunning).toBe(false)
    expect(timer.elapsedSeconds).toBe(0)
    expect(description(view).element.value).toBe('')
    // The project and the box stay for the next run.
    expect(view.find<HTMLSelectElement>('#timer-project').element.value).toBe('1')
    expect(view.find<HTMLInputElement>('input[type="checkbox"]').element.checked).toBe(true)
    expect(hasButton(view, 'Starta')).toBe(true)
  })

  it.each([
    { how: 'started from the tray', resumeAt: null, startTime: undefined, minutes: 0 },
    { how: 'resumed in the view', resumeAt: '08:02', startTime: '08:02', minutes: 15 },
  ])('a run $how carries start_time $startTime', async ({ resumeAt, startTime, minutes }) => {
    const service = fakeService()
    const view = mountTimer()
    timer.start()
    if (resumeAt) {
      vi.advanceTimersByTime(2 * 60 * second)
      timer.pause()
      await flushPromises()
      await button(view, 'Fortsätt').trigger('click')
      vi.advanceTimersByTime(second)
    }
    await description(view).setValue('Möte')
    await (view.vm as unknown as { stopTimer(): Promise<void> }).stopTimer()
    const body = service.posts()[0]!.body!
    expect(body.start_time).toBe(startTime)
    // Saved before the first tick of the run: nothing counted yet.
    expect(body.minutes).toBe(minutes)
  })

  it('asks for a description, marks and focuses the field, and keeps the timer going', async () => {
    const service = fakeService()
    const view = mountTimer()
    timer.start()
    await description(view).setValue('   ')
    await button(view, 'Stopp').trigger('click')
    await flushPromises()

    expect(service.posts()).toEqual([])
    expect(view.find('.bg-red-50').text()).toBe('Ange en beskrivning innan du sparar')
    expect(description(view).classes()).toContain('border-red-500!')
    expect(document.activeElement).toBe(description(view).element)
    expect(timer.isRunning).toBe(true)

    await description(view).setValue('M')
    expect(view.find('.bg-red-50').exists()).toBe(false)
    expect(description(view).classes()).not.toContain('border-red-500!')
  })

  it('without a project: Start is disabled and a save from outside does nothing', async () => {
    const service = fakeService()
    const view = mountTimer(null)
    expect(button(view, 'Starta').attributes('disabled')).toBeDefined()
    timer.start()
    await description(view).setValue('Möte')
    await (view.vm as unknown as { stopTimer(): Promise<void> }).stopTimer()
    await flushPromises()
    expect(service.posts()).toEqual([])
    expect(view.find('.bg-red-50').exists()).toBe(false)
    expect(timer.isRunning).toBe(true)
  })

  it('keeps the timer and every input when the service refuses the entry', async () => {
    allowConsole('error', 'Failed to save time log: ApiError: Server Error')
    fakeService({
      'POST /time-logs': () => Response.json({ message: 'Server Error' }, { status: 500 }),
    })
    const view = mountTimer()
    await button(view, 'Starta').trigger('click')
    await description(view).setValue('Möte')
    await button(view, 'Stopp').trigger('click')
    await flushPromises()

    expect(view.find('.bg-red-50').text()).toBe('Kunde inte spara tiden. Försök igen.')
    expect(timer.isRunning).toBe(true)
    expect(description(view).element.value).toBe('Möte')
    expect(button(view, 'Stopp').attributes('disabled')).toBeUndefined()
  })

  it('books one entry when a second save comes while the first is in flight', async () => {
    let accept!: () => void
    const accepted = new Promise<void>((resolve) => (accept = resolve))
    const service = fakeService({
      'POST /time-logs': () => accepted.then(() => Response.json({ id: 5 }, { status: 201 })),
    })
    const view = mountTimer()
    timer.start()
    await description(view).setValue('Möte')
    await button(view, 'Stopp').trigger('click')
    await flushPromises()
    expect(button(view, 'Sparar...').attributes('disabled')).toBeDefined()
    // Pause stays usable while the entry is on its way.
    await button(view, 'Paus').trigger('click')
    expect(timer.isPaused).toBe(true)
    const second = (view.vm as unknown as { stopTimer(): Promise<void> }).stopTimer()
    accept()
    await second
    await flushPromises()
    expect(service.posts()).toHaveLength(1)
    expect(timer.isPaused).toBe(false)
  })

  it('does not report a saved entry as unsaved when the reload fails', async () => {
    allowConsole('error', 'Failed to fetch todays logs:')
    let lists = 0
    fakeService({
      'GET /time-logs': () =>
        ++lists <= 2 ? [] : Response.json({ message: 'Down' }, { status: 503 }),
    })
    const view = mountTimer()
    timer.start()
    await description(view).setValue('Möte')
    await button(view, 'Stopp').trigger('click')
    await flushPromises()
    expect(view.find('.bg-red-50').exists()).toBe(false)
    expect(timer.isRunning).toBe(false)
  })
})

describe('Timer save after steps of the wall clock', () => {
  const minute = 60 * second
  const hour = 60 * minute
  // `jump` moves the wall clock alone, as a step of the clock or a sleep of
  // the machine does; `wait` lets real time pass on both clocks.
  type Step = ['wait' | 'jump', number] | ['Paus' | 'Fortsätt']
  // A click as the web view sends it: the test utilities stamp theirs with
  // the wall clock, which Vue drops when the clock went back after the
  // button was drawn.
  const press = async (view: View, text: string) => {
    button(view, text).element.click()
    await flushPromises()
  }

  it.each([
    {
      name: 'back 1 h, put right 10 s later',
      startAt: '2025-03-10T08:00:00Z',
      steps: [
        ['wait', 5 * second],
        ['jump', -hour],
        ['wait', 10 * second],
        ['jump', hour],
        ['wait', 2 * second],
      ],
      booked: { date: '2025-03-10', minutes: 1, start_time: '09:00', end_time: '09:00' },
    },
    {
      name: 'back 3 h, then forward 2 h',
      startAt: '2025-03-10T08:00:00Z',
      steps: [
        ['wait', 5 * second],
        ['jump', -3 * hour],
        ['wait', 5 * second],
        ['jump', 2 * hour],
        ['wait', 2 * second],
      ],
      booked: { date: '2025-03-10', minutes: 1, start_time: '09:00', end_time: '09:00' },
    },
    {
      name: 'a sleep of 2 h, then back 3 h',
      startAt: '2025-03-10T08:00:00Z',
      steps: [
        ['wait', 5 * second],
        ['jump', 2 * hour],
        ['wait', 5 * second],
        ['jump', -3 * hour],
        ['wait', 2 * second],
      ],
      booked: { date: '2025-03-10', minutes: 121, start_time: '09:00', end_time: '11:00' },
    },
    {
      name: 'back 1 h while paused, put right after the resume',
      startAt: '2025-03-10T08:00:00Z',
      steps: [
        ['wait', minute],
        ['Paus'],
        ['jump', -hour],
        ['wait', 5 * second],
        ['Fortsätt'],
        ['wait', 30 * second],
        ['jump', hour],
        ['wait', 10 * second],
      ],
      booked: { date: '2025-03-10', minutes: 2, start_time: '09:01', end_time: '09:01' },
    },
    {
      // Ten minutes after the start the clock is set back across midnight,
      // local and UTC alike: the entry stays on the day it ended.
      name: 'back 1 h across midnight',
      startAt: '2025-03-10T23:55:00Z',
      steps: [
        ['wait', 10 * minute],
        ['jump', -hour],
        ['wait', 10 * second],
      ],
      booked: { date: '2025-03-11', minutes: 11, start_time: '00:55', end_time: '01:05' },
    },
  ] as { name: string; startAt: string; steps: Step[]; booked: object }[])(
    'books $booked.minutes min after $name',
    async ({ startAt, steps, booked }) => {
      setTimeZone('Europe/Stockholm')
      vi.useFakeTimers({ now: new Date(startAt), toFake: ['Date', 'setInterval', 'performance'] })
      useAuthStore().user = { id: 1 }
      // The page under test has no audio output for the half-hour chime.
      allowConsole('warn', 'Could not play notification sound:')
      const service = fakeService()
      const view = mountTimer()
      await flushPromises()
      await button(view, 'Starta').trigger('click')
      for (const [what, ms] of steps) {
        if (what === 'wait') vi.advanceTimersByTime(ms!)
        else if (what === 'jump') vi.setSystemTime(Date.now() + ms!)
        else await press(view, what)
      }
      await description(view).setValue('Möte')
      await press(view, 'Stopp')
      expect(service.posts()[0]!.body).toMatchObject(booked)
    },
  )
})

describe('Timer project choice', () => {
  it('starts on the frame project, reports choices, and follows the frame while running', async () => {
    fakeService()
    const view = mountTimer(1)
    const select = view.find<HTMLSelectElement>('#timer-project')
    expect(view.emitted('projectChange')).toBeUndefined()
    expect(select.findAll('option').map((o) => o.text())).toEqual([
      'Välj projekt...',
      'Webbplats (Acme AB)',
      'Intern administration',
    ])

    await select.setValue('3')
    select.element.selectedIndex = 0
    await select.trigger('change')
    expect(view.emitted('projectChange')).toEqual([[3], [null]])

    await select.setValue('1')
    await button(view, 'Starta').trigger('click')
    expect(select.attributes('disabled')).toBeDefined()
    // A choice in the tray replaces the locked selection.
    await view.setProps({ initialProjectId: 3 })
    expect(select.element.value).toBe('3')
    expect(view.emitted('projectChange')!.at(-1)).toEqual([3])
    expect(view.find('.timer-project').text()).toBe('Intern administration')
  })

  it('is locked while the project list loads', async () => {
    fakeService()
    useProjectsStore().loading = true
    const view = mountTimer()
    await flushPromises()
    expect(view.find('#timer-project').attributes('disabled')).toBeDefined()
  })

  it.each([
    { stored: 'https://app.example.test/api', page: 'https://app.example.test/projects' },
    { stored: 'https://api.example.test/api/v2', page: 'https://api.example.test/api/v2/projects' },
  ])('opens $page in the browser, and says nothing when it fails', async ({ stored, page }) => {
    fakeService()
    localStorage.setItem('api_url', stored)
    const shell = installFakeShell({ 'plugin:shell|open': () => Promise.reject('no browser') })
    const view = mountTimer()
    await button(view, 'Hantera kunder och projekt på webben').trigger('click')
    await flushPromises()
    expect(shell.calls).toEqual([{ cmd: 'plugin:shell|open', args: { path: page } }])
  })
})

describe("Timer today's entries", () => {
  const todays: TimeLogRecord[] = [
    { id: 1, date: '2025-03-10', minutes: 90, description: 'Hero', project: { name: 'Webbplats' } },
    { id: 2, date: '2025-03-10', minutes: 35, description: null, project: null },
  ]

  it('lists them with their total, or says that nothing is logged', async () => {
    fakeService({ 'GET /time-logs': () => todays })
    const view = mountTimer()
    await flushPromises()
    expect(view.find('.today-total').text()).toBe('2t 5m')
    expect(entryRows(view).map((r) => r.text())).toEqual([
      'WebbplatsHero1t 30m',
      'Okänt projekt0t 35m',
    ])

    fakeService()
    const empty = mountTimer()
    await flushPromises()
    expect(empty.find('.today-total').exists()).toBe(false)
    expect(empty.text()).toContain('Ingen tid loggad idag')
  })

  it('draws a long day as it is scrolled, while the clock runs', async () => {
    const intersections = fakeIntersections()
    const many = Array.from({ length: 100 }, (_, i) => ({ ...todays[0]!, id: i + 1 }))
    fakeService({ 'GET /time-logs': () => many })
    const view = mountTimer()
    await flushPromises()
    expect(entryRows(view)).toHaveLength(60)
    expect(view.find('.today-total').text()).toBe('150t 0m')
    await button(view, 'Starta').trigger('click')
    vi.advanceTimersByTime(3 * second)
    await flushPromises()
    expect(view.text()).toContain('00:00:03')
    intersections.scrollToEnd()
    await flushPromises()
    expect(entryRows(view)).toHaveLength(100)
  })

  it('saves an edit without an emptied description, and keeps the editor when it fails', async () => {
    allowConsole('error', 'Failed to update time log: ApiError: The minutes field must be')
    let refuse = true
    const service = fakeService({
      'GET /time-logs': () => todays,
      'PATCH /time-logs/:id': () =>
        refuse
          ? Response.json({ message: 'The minutes field must be at least 1.' }, { status: 422 })
          : {},
    })
    const view = mountTimer()
    await flushPromises()
    await entryRows(view)[0]!.find('button[title="Redigera"]').trigger('click')
    expect(view.find<HTMLInputElement>('.edit-minutes').element.value).toBe('90')
    await view.find('.edit-minutes').setValue('0')
    await view.find('.edit-description').setValue('')
    await button(view, 'Spara').trigger('click')
    await flushPromises()
    expect(service.sent.at(-1)).toEqual({
      method: 'PATCH',
      path: '/time-logs/1',
      body: { minutes: 0 },
    })
    expect(view.find('.edit-minutes').exists()).toBe(true)

    refuse = false
    await view.find('.edit-minutes').setValue('45')
    await button(view, 'Spara').trigger('click')
    await flushPromises()
    expect(service.sent.at(-2)!.body).toEqual({ minutes: 45 })
    expect(service.sent.at(-1)!.method).toBe('GET')
    expect(view.find('.edit-minutes').exists()).toBe(false)
  })

  it('leaves an editor opened on another row while a save was under way', async () => {
    let answer!: (value: unknown) => void
    const service = fakeService({
      'GET /time-logs': () => todays,
      'PATCH /time-logs/:id': () => new Promise((resolve) => (answer = resolve)),
    })
    const view = mountTimer()
    await flushPromises()
    await entryRows(view)[0]!.find('button[title="Redigera"]').trigger('click')
    await button(view, 'Spara').trigger('click')
    await entryRows(view)[1]!.find('button[title="Redigera"]').trigger('click')
    await view.find('.edit-description').setValue('pågår')
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'))

    answer({})
    await flushPromises()
    expect(service.sent.at(-1)!.method).toBe('GET')
    expect(view.find<HTMLInputElement>('.edit-description').element.value).toBe('pågår')
    expect(view.find<HTMLInputElement>('.edit-minutes').element.value).toBe('35')
  })

  it('opening a second editor drops the first one, and Cancel closes it', async () => {
    fakeService({ 'GET /time-logs': () => todays })
    const view = mountTimer()
    await flushPromises()
    await entryRows(view)[0]!.find('button[title="Redigera"]').trigger('click')
    await view.find('.edit-description').setValue('ändrad')
    await entryRows(view)[1]!.find('button[title="Redigera"]').trigger('click')
    expect(view.findAll('.edit-description')).toHaveLength(1)
    expect(view.find<HTMLInputElement>('.edit-description').element.value).toBe('')
    await button(view, 'Avbryt').trigger('click')
    expect(view.find('.edit-description').exists()).toBe(false)
  })

  it.each([
    { row: 0, question: 'Ta bort 90 minuter från Webbplats?', ok: true },
    { row: 1, question: 'Ta bort 35 minuter från ?', ok: false },
  ])('asks "$question" and deletes only on OK ($ok)', async ({ row, question, ok }) => {
    const service = fakeService({ 'GET /time-logs': () => todays })
    const confirm = answerConfirm(ok)
    const view = mountTimer()
    await flushPromises()
    await entryRows(view)[row]!.find('button[title="Ta bort"]').trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledWith(question)
    const after = service.sent.slice(1).map((s) => `${s.method} ${s.path}`)
    expect(after).toEqual(
      ok ? ['DELETE /time-logs/1', 'GET /time-logs?from=2025-03-10&to=2025-03-10'] : [],
    )
  })

  it('keeps the list when a delete fails', async () => {
    allowConsole('error', 'Failed to delete time log: ApiError: Not found.')
    const service = fakeService({
      'GET /time-logs': () => todays,
      'DELETE /time-logs/:id': () => Response.json({ message: 'Not found.' }, { status: 404 }),
    })
    vi.stubGlobal('confirm', () => true)
    const view = mountTimer()
    await flushPromises()
    await entryRows(view)[0]!.find('button[title="Ta bort"]').trigger('click')
    await flushPromises()
    expect(service.lists()).toHaveLength(1)
    expect(entryRows(view)).toHaveLength(2)
  })
})

describe('Timer with odd answers from the service', () => {
  it('keeps its clock and buttons when today’s list holds no-records and text minutes', async () => {
    fakeService({
      'GET /time-logs': () =>
        new Response(
          '[null, "x", {"id": 4, "minutes": "20", "description": "Möte", "project": null}]',
        ),
    })
    const view = mountTimer()
    await flushPromises()
    expect(view.find('.timer-clock').text()).toBe('00:00:00')
    expect(hasButton(view, 'Starta')).toBe(true)
    expect(entryRows(view)).toHaveLength(1)
    expect(view.find('.today-total').text()).toBe('0t 20m')
  })

  it('books nothing on a project whose id is too large to send exactly', async () => {
    allowConsole('error', 'Failed to save time log: RangeError: An id from the service is too')
    const service = fakeService()
    useProjectsStore().items = [{ id: 2 ** 53 + 2, name: 'Stor', customer: null }]
    const view = mountTimer(2 ** 53 + 2)
    await flushPromises()
    await button(view, 'Starta').trigger('click')
    vi.advanceTimersByTime(61 * second)
    await description(view).setValue('Arbete')
    await button(view, 'Stopp').trigger('click')
    await flushPromises()
    expect(service.posts()).toEqual([])
    expect(view.text()).toContain('Kunde inte spara tiden. Försök igen.')
    expect(timer.isRunning).toBe(true)
  })
})

describe('Timer booking left without an answer', () => {
  /**
   * A service whose answers to bookings are lost until `answers` is set; the
   * bookings themselves are stored, unless it `stores` none: then they never
   * reached it.
   */
  function forgetfulService({ stores = true } = {}) {
    const state = { stored: [] as Record<string, unknown>[], down: false, answers: false }
    const service = fakeService({
      'GET /time-logs': () =>
        state.down ? Response.json({ message: 'Down' }, { status: 503 }) : state.stored,
      'POST /time-logs': ({ body }) => {
        if (!state.answers && !stores) return new Promise(() => {})
        state.stored.push({ id: state.stored.length + 1, ...body })
        return state.answers ? Response.json({ id: 1 }, { status: 201 }) : new Promise(() => {})
      },
    })
    return { ...service, state }
  }

  /** Books a two-minute run on Webbplats with Stop; the answer does not come. */
  async function stopWithoutAnswer() {
    const view = mountTimer()
    await flushPromises()
    await button(view, 'Starta').trigger('click')
    vi.advanceTimersByTime(2 * 60 * second)
    await description(view).setValue('Möte')
    await button(view, 'Stopp').trigger('click')
    await flushPromises()
    expect(button(view, 'Sparar...').attributes('disabled')).toBeDefined()
    return view
  }

  /** The page's process dies: a new page takes over what the old one kept. */
  async function reloadAfterCrash() {
    setActivePinia(createPinia())
    useAuthStore().user = { id: 1, timer_round_to_minutes: 15 }
    useProjectsStore().items = structuredClone(projects)
    timer = useTimerStore()
    const view = mountTimer()
    await flushPromises()
    return view
  }

  const stopTimer = (view: View) =>
    (view.vm as unknown as { stopTimer(): Promise<void> }).stopTimer()

  it('a page that died while the service stored its booking finds it, goes idle and books no more', async () => {
    const service = forgetfulService()
    await stopWithoutAnswer()
    expect(service.state.stored).toHaveLength(1)

    const view = await reloadAfterCrash()
    expect(timer.isRunning).toBe(false)
    expect(hasButton(view, 'Starta')).toBe(true)
    expect(description(view).element.value).toBe('')
    // Looked for on the entry's date, then today's list for the view.
    expect(service.lists().map((s) => s.path)).toEqual([
      '/time-logs?from=2025-03-10&to=2025-03-10',
      '/time-logs?from=2025-03-10&to=2025-03-10',
      '/time-logs?from=2025-03-10&to=2025-03-10',
    ])
    expect(entryRows(view)).toHaveLength(1)
    for (let stop = 0; stop < 3; stop++) await stopTimer(view)
    expect(service.posts()).toHaveLength(1)

    // A later page knows nothing of that booking any more.
    const later = await reloadAfterCrash()
    expect(hasButton(later, 'Starta')).toBe(true)
    expect(service.posts()).toHaveLength(1)
  })

  it('a page that died before its booking reached the service keeps the run and books it once', async () => {
    const service = forgetfulService({ stores: false })
    await stopWithoutAnswer()
    service.state.answers = true

    const view = await reloadAfterCrash()
    expect(timer.isRunning).toBe(true)
    expect(description(view).element.value).toBe('Möte')
    expect(button(view, 'Stopp').attributes('disabled')).toBeUndefined()
    await button(view, 'Stopp').trigger('click')
    await flushPromises()
    expect(service.posts()).toHaveLength(2)
    expect(timer.isRunning).toBe(false)
  })

  it('keeps the run and looks again at the next Stop while the service cannot tell', async () => {
    allowConsole('error', 'Failed to look for the unanswered time log: ApiError: Down')
    allowConsole('error', 'Failed to save time log: ApiError: Down')
    allowConsole('error', 'Failed to fetch todays logs: ApiError: Down')
    const service = forgetfulService()
    await stopWithoutAnswer()
    service.state.down = true

    const view = await reloadAfterCrash()
    expect(timer.isRunning).toBe(true)
    await button(view, 'Stopp').trigger('click')
    await flushPromises()
    expect(view.find('.bg-red-50').text()).toBe('Kunde inte spara tiden. Försök igen.')
    expect(service.posts()).toHaveLength(1)
    expect(timer.isRunning).toBe(true)

    service.state.down = false
    await button(view, 'Stopp').trigger('click')
    await flushPromises()
    expect(service.posts()).toHaveLength(1)
    expect(timer.isRunning).toBe(false)
    expect(view.find('.bg-red-50').exists()).toBe(false)
  })

  it.each([
    { what: 'stored it', stores: true, posts: 1 },
    { what: 'never got it', stores: false, posts: 2 },
  ])(
    'a booking without an answer frees Stop after 60 s; the next books once when the service $what',
    async ({ stores, posts }) => {
      allowConsole('error', 'Failed to save time log: TimeoutError: The service did not answer')
      vi.useFakeTimers({
        now: new Date('2025-03-10T08:00:00Z'),
        toFake: ['Date', 'setInterval', 'setTimeout', 'clearTimeout'],
      })
      const service = forgetfulService({ stores })
      const view = await stopWithoutAnswer()
      await vi.advanceTimersByTimeAsync(59 * second)
      expect(hasButton(view, 'Sparar...')).toBe(true)
      await vi.advanceTimersByTimeAsync(second)
      expect(view.find('.bg-red-50').text()).toBe('Kunde inte spara tiden. Försök igen.')
      expect(button(view, 'Stopp').attributes('disabled')).toBeUndefined()
      expect(timer.isRunning).toBe(true)

      service.state.answers = true
      await button(view, 'Stopp').trigger('click')
      await flushPromises()
      expect(timer.isRunning).toBe(false)
      expect(service.posts()).toHaveLength(posts)
      expect(service.state.stored).toHaveLength(1)
    },
  )

  it.each([
    { status: 422, unknown: false },
    { status: 502, unknown: true },
  ])(
    'after a $status the fate is unknown: $unknown; the next Stop books',
    async ({ status, unknown }) => {
      allowConsole('error', 'Failed to save time log: ApiError')
      let refuse = true
      const service = fakeService({
        'POST /time-logs': () =>
          refuse
            ? Response.json({ message: 'Nope' }, { status })
            : Response.json({ id: 3 }, { status: 201 }),
      })
      const view = mountTimer()
      await flushPromises()
      timer.start()
      await description(view).setValue('Möte')
      await button(view, 'Stopp').trigger('click')
      await flushPromises()
      expect(view.find('.booking-note').exists()).toBe(unknown)
      refuse = false
      service.sent.splice(0)
      await button(view, 'Stopp').trigger('click')
      await flushPromises()
      expect(service.sent.map((s) => `${s.method} ${s.path}`)).toEqual([
        'GET /time-logs?from=2025-03-10&to=2025-03-10',
        'POST /time-logs',
        'GET /time-logs?from=2025-03-10&to=2025-03-10',
      ])
      expect(timer.isRunning).toBe(false)
      expect(view.find('.booking-note').exists()).toBe(false)
    },
  )

  it('a booking under way outlives its view: the next view waits for it and books no more', async () => {
    let accept!: () => void
    const accepted = new Promise<void>((resolve) => (accept = resolve))
    const service = fakeService({
      'POST /time-logs': () => accepted.then(() => Response.json({ id: 5 }, { status: 201 })),
    })
    const first = mountTimer()
    timer.start()
    await description(first).setValue('Möte')
    await button(first, 'Stopp').trigger('click')
    first.unmount()

    const second = mountTimer()
    await flushPromises()
    expect(button(second, 'Sparar...').attributes('disabled')).toBeDefined()
    await description(second).setValue('Möte igen')
    await stopTimer(second)
    accept()
    await flushPromises()
    expect(service.posts()).toHaveLength(1)
    expect(timer.isRunning).toBe(false)
  })
})
