import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '../service/client'
import { useProjectsStore } from '../service/projects'
import { timeLogsApi } from '../service/resources'
import type { TimeLogRecord } from '../service/types'
import { stubService } from '../testing/testService'
import { allowConsole } from '../testing/console'
import { fakeIntersections } from '../testing/intersection'
import { setTimeZone } from '../testing/timeZone'
import { answerConfirm, mountLoaded } from '../testing/views'
import { durationText } from './duration'
import TimeLog from './TimeLog.vue'
import { dayTitle, lastSevenDays, logsByDate } from './timeLogs'

// The process's own zone decides what "local" means for Date; each case sets
// the zone it is about (the set-up puts the original back).
afterEach(() => {
  vi.useRealTimers()
})

/** Fixes the clock only: promises and the view's own awaits run as usual. */
function setNow(iso: string): void {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(iso))
}

const entry = (
  id: number,
  date: string,
  minutes: number,
  fields: Partial<TimeLogRecord> = {},
): TimeLogRecord => ({
  id,
  date,
  minutes,
  description: `Post ${id}`,
  project: { name: 'Webbplats' },
  ...fields,
})

const fakeT = (key: string) => `<${key}>`

describe('durationText', () => {
  it.each([
    { minutes: 0, text: '0t 0m' },
    { minutes: 5, text: '0t 5m' },
    { minutes: 60, text: '1t 0m' },
    { minutes: 90, text: '1t 30m' },
    { minutes: 605, text: '10t 5m' },
    { minutes: 1500, text: '25t 0m' },
  ])('$minutes minutes read $text', ({ minutes, text }) => {
    expect(durationText(minutes)).toBe(text)
  })
})

describe('logsByDate', () => {
  it.each([
    { dates: [], groups: [] },
    {
      dates: ['2025-06-14', '2025-06-11', '2025-06-14'],
      groups: [
        ['2025-06-14', [1, 3]],
        ['2025-06-11', [2]],
      ],
    },
    {
      // Not sorted: the service's order decides.
      dates: ['2025-06-09', '2025-06-12', '2025-06-12', '2025-06-09'],
      groups: [
        ['2025-06-09', [1, 4]],
        ['2025-06-12', [2, 3]],
      ],
    },
  ])('$dates', ({ dates, groups }) => {
    const logs = dates.map((date, i) => entry(i + 1, date, 30))
    expect(logsByDate(logs).map((g) => [g.date, g.logs.map((l) => l.id)])).toEqual(groups)
  })
})

describe('the seven-day window', () => {
  it.each([
    { zone: 'UTC', now: '2025-06-15T12:00:00Z', from: '2025-06-08', to: '2025-06-15' },
    // 00:30 on the 15th in Tokyo is still the 14th in UTC.
    { zone: 'Asia/Tokyo', now: '2025-06-14T15:30:00Z', from: '2025-06-07', to: '2025-06-14' },
    // 20:00 on the 14th in Los Angeles is already the 15th in UTC.
    {
      zone: 'America/Los_Angeles',
      now: '2025-06-15T03:00:00Z',
      from: '2025-06-08',
      to: '2025-06-15',
    },
    // 01:30 summer time on 1 April; a week back is 01:30 winter time, which is
    // the 25th in UTC (168 hours back would land on the 24th).
    {
      zone: 'Europe/Stockholm',
      now: '2025-03-31T23:30:00Z',
      from: '2025-03-25',
      to: '2025-03-31',
    },
    { zone: 'Asia/Tokyo', now: '2025-03-01T10:00:00Z', from: '2025-02-22', to: '2025-03-01' },
  ])('$zone at $now asks from $from to $to', ({ zone, now, from, to }) => {
    setTimeZone(zone)
    expect(lastSevenDays(new Date(now))).toEqual({ from, to })
  })
})

describe('dayTitle', () => {
  it.each([
    // Local date 15 June, UTC date 14 June.
    {
      zone: 'Asia/Tokyo',
      now: '2025-06-14T15:30:00Z',
      date: '2025-06-15',
      title: '<common.today>',
    },
    {
      zone: 'Asia/Tokyo',
      now: '2025-06-14T15:30:00Z',
      date: '2025-06-14',
      title: '<common.yesterday>',
    },
    { zone: 'Asia/Tokyo', now: '2025-06-14T15:30:00Z', date: '2025-06-13', title: 'fre 13 juni' },
    // Local date 14 June, UTC date 15 June: the UTC day is not "today".
    {
      zone: 'America/Los_Angeles',
      now: '2025-06-15T03:00:00Z',
      date: '2025-06-15',
      title: 'sön 15 juni',
    },
    {
      zone: 'America/Los_Angeles',
      now: '2025-06-15T03:00:00Z',
      date: '2025-06-14',
      title: '<common.today>',
    },
    {
      zone: 'America/Los_Angeles',
      now: '2025-06-15T03:00:00Z',
      date: '2025-06-13',
      title: '<common.yesterday>',
    },
    { zone: 'UTC', now: '2025-03-01T08:00:00Z', date: '2025-02-28', title: '<common.yesterday>' },
    { zone: 'UTC', now: '2025-01-01T08:00:00Z', date: '2024-12-31', title: '<common.yesterday>' },
    { zone: 'UTC', now: '2025-01-05T08:00:00Z', date: '2024-12-31', title: 'tis 31 dec.' },
    // Just after the spring change: yesterday had 23 hours.
    {
      zone: 'Europe/Stockholm',
      now: '2025-03-30T22:30:00Z',
      date: '2025-03-30',
      title: '<common.yesterday>',
    },
    { zone: 'UTC', now: '2025-06-15T08:00:00Z', date: 'not a date', title: 'not a date' },
  ])('$zone at $now: $date reads $title', ({ zone, now, date, title }) => {
    setTimeZone(zone)
    expect(dayTitle(date, new Date(now), fakeT)).toBe(title)
  })
})

// ---------------------------------------------------------------- the view

const projects = [
  { id: 1, name: 'Webbplats', customer: { name: 'Acme AB' } },
  { id: 2, name: 'Intern administration', customer: null },
]

function fakeService(...lists: (TimeLogRecord[] | Error)[]) {
  const list = vi.spyOn(timeLogsApi, 'list')
  for (const answer of lists) {
    if (answer instanceof Error) list.mockRejectedValueOnce(answer)
    else list.mockResolvedValueOnce(answer)
  }
  list.mockResolvedValue([])
  return {
    list,
    create: vi.spyOn(timeLogsApi, 'create').mockResolvedValue({}),
    update: vi.spyOn(timeLogsApi, 'update').mockResolvedValue({}),
    delete: vi.spyOn(timeLogsApi, 'delete').mockResolvedValue(undefined),
  }
}

async function mountView(locale = 'sv') {
  localStorage.setItem('locale', locale)
  return mountLoaded(TimeLog)
}

const button = (view: VueWrapper, text: string) => {
  const found = view.findAll('button').filter((b) => b.text() === text)
  expect(found, `one button "${text}"`).toHaveLength(1)
  return found[0]!
}

/** The rows' texts, group title first, as the user reads them. */
const listed = (view: VueWrapper) =>
  view.findAll('section').map((s) => [
    s.find('h3').text(),
    ...s.findAll('li').map((li) =>
      li
        .findAll('p, span')
        .map((e) => e.text())
        .join(' | '),
    ),
  ])

/** A promise the test settles by hand, to look at the view while a call is in flight. */
function pending<T>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

beforeEach(() => {
  setActivePinia(createPinia())
  useProjectsStore().items = projects
  // Tokyo just after local midnight: the local date is a day ahead of UTC.
  setTimeZone('Asia/Tokyo')
  setNow('2025-06-14T15:30:00Z')
})

describe('TimeLog list', () => {
  it('asks for the window in UTC dates and groups the answer under local titles', async () => {
    const service = fakeService([
      entry(1, '2025-06-15', 90, { project: { name: 'Mobilapp' } }),
      entry(2, '2025-06-11', 45, { description: null, project: null }),
      entry(3, '2025-06-15', 5, { description: '', project: { name: '' } }),
      entry(4, '2025-06-14', 120),
    ])
    const view = await mountView()
    expect(service.list).toHaveBeenCalledExactlyOnceWith({ from: '2025-06-07', to: '2025-06-14' })
    expect(view.text()).toContain('Senaste 7 dagarna')
    expect(view.text()).toContain('4t 20m')
    expect(listed(view)).toEqual([
      ['Idag', 'Mobilapp | Post 1 | 1t 30m', 'Okänt projekt | 0t 5m'],
      ['ons 11 juni', 'Okänt projekt | 0t 45m'],
      ['Igår', 'Webbplats | Post 4 | 2t 0m'],
    ])
  })

  it('keeps Swedish day names and the t/m duration in English', async () => {
    fakeService([entry(1, '2025-06-15', 75), entry(2, '2025-06-13', 30, { project: null })])
    const view = await mountView('en')
    expect(view.text()).toContain('Last 7 days')
    expect(listed(view)).toEqual([
      ['Today', 'Webbplats | Post 1 | 1t 15m'],
      ['fre 13 juni', 'Unknown project | Post 2 | 0t 30m'],
    ])
  })

  it('shows the spinner in place of the list while it loads', async () => {
    const answer = pending<TimeLogRecord[]>()
    fakeService()
    vi.mocked(timeLogsApi.list).mockReset().mockReturnValueOnce(answer.promise)
    const view = await mountView()
    expect(view.find('.animate-spin').exists()).toBe(true)
    expect(view.text()).not.toContain('Inga tidposter')
    answer.resolve([entry(1, '2025-06-15', 30)])
    await flushPromises()
    expect(view.find('.animate-spin').exists()).toBe(false)
    expect(listed(view)).toHaveLength(1)
  })

  it('draws a long week as it is scrolled, and again from the top after a reload', async () => {
    const intersections = fakeIntersections()
    const week = Array.from({ length: 150 }, (_, i) =>
      entry(i + 1, i < 100 ? '2025-06-15' : '2025-06-14', 30),
    )
    const service = fakeService(week, [...week])
    const view = await mountView()
    const rows = () => view.findAll('li').length
    expect(rows()).toBe(60)
    // The total covers the whole week, drawn or not.
    expect(view.text()).toContain('75t 0m')
    intersections.scrollToEnd()
    await flushPromises()
    expect(rows()).toBe(120)
    expect(listed(view).map((group) => [group[0], group.length - 1])).toEqual([
      ['Idag', 100],
      ['Igår', 20],
    ])
    intersections.scrollToEnd()
    await flushPromises()
    expect(rows()).toBe(150)
    intersections.scrollToEnd()
    await flushPromises()
    expect(rows()).toBe(150)

    answerConfirm(true)
    await view.findAll('button[title="Ta bort"]')[0]!.trigger('click')
    await flushPromises()
    expect(service.list).toHaveBeenCalledTimes(2)
    expect(rows()).toBe(60)
  })

  it('translates drawn rows again when the language changes', async () => {
    fakeService([entry(1, '2025-06-15', 30, { project: null })])
    const view = await mountView()
    expect(listed(view)).toEqual([['Idag', 'Okänt projekt | Post 1 | 0t 30m']])
    view.vm.$i18n.locale = 'en'
    await flushPromises()
    expect(listed(view)).toEqual([['Today', 'Unknown project | Post 1 | 0t 30m']])
  })

  it('says an error occurred, not that there are no entries, when the first load fails', async () => {
    allowConsole('error', 'Failed to fetch time logs: ApiError: Unauthenticated.')
    fakeService(new ApiError(401, { message: 'Unauthenticated.' }))
    const view = await mountView()
    expect(view.text()).toContain('Ett fel uppstod')
    expect(view.text()).not.toContain('Inga tidposter')
    expect(view.text()).not.toContain('Senaste 7 dagarna')
    expect(console.error).toHaveBeenCalledOnce()
  })
})

describe('TimeLog add form', () => {
  async function openForm(view: VueWrapper) {
    await button(view, 'Lägg till tid').trigger('click')
  }

  async function fill(
    view: VueWrapper,
    fields: { project?: number; hours?: string; minutes?: string; description?: string },
  ) {
    if (fields.project !== undefined) await view.find('select').setValue(String(fields.project))
    if (fields.hours !== undefined) await view.find('#time-log-hours').setValue(fields.hours)
    if (fields.minutes !== undefined) await view.find('#time-log-minutes').setValue(fields.minutes)
    if (fields.description !== undefined) {
      await view.find('input[placeholder="Vad jobbar du med?"]').setValue(fields.description)
    }
  }

  it('offers the projects with their customers and defaults to the UTC date', async () => {
    fakeService()
    const view = await mountView()
    await openForm(view)
    expect(view.findAll('option').map((o) => o.text())).toEqual([
      'Välj projekt...',
      'Webbplats (Acme AB)',
      'Intern administration',
    ])
    expect(view.find<HTMLInputElement>('input[type="date"]').element.value).toBe('2025-06-14')
    expect(view.find<HTMLInputElement>('input[type="checkbox"]').element.checked).toBe(true)
    expect(button(view, 'Lägg till tid').attributes('disabled')).toBeDefined()
  })

  it.each([
    {
      name: 'minutes typed past the stepper bound',
      fields: { hours: '1', minutes: '90', description: 'Kodgranskning' },
      billable: true,
      body: {
        project_id: 2,
        date: '2025-06-14',
        minutes: 150,
        description: 'Kodgranskning',
        is_billable: true,
      },
    },
    {
      name: 'negative minutes and no description',
      fields: { hours: '2', minutes: '-30' },
      billable: false,
      body: { project_id: 2, date: '2025-06-14', minutes: 90, is_billable: false },
    },
    {
      name: 'an emptied minutes field and a blank description',
      fields: { hours: '1', minutes: '', description: '   ' },
      billable: true,
      body: {
        project_id: 2,
        date: '2025-06-14',
        minutes: 60,
        description: '   ',
        is_billable: true,
      },
    },
  ])('sends $name as typed, closes and reloads', async ({ fields, billable, body }) => {
    const service = fakeService([], [entry(9, '2025-06-14', 60)])
    const view = await mountView()
    await openForm(view)
    await fill(view, { project: 2, ...fields })
    if (!billable) await view.find('input[type="checkbox"]').setValue(false)
    await button(view, 'Lägg till tid').trigger('click')
    await flushPromises()

    expect(service.create).toHaveBeenCalledOnce()
    // Key order matters to the service, so compare the JSON text.
    expect(JSON.stringify(service.create.mock.calls[0]![0])).toBe(JSON.stringify(body))
    expect(service.list).toHaveBeenCalledTimes(2)
    expect(view.find('select').exists()).toBe(false)
    expect(listed(view)).toHaveLength(1)

    // A reopened form starts from the defaults again.
    await openForm(view)
    expect(view.find<HTMLSelectElement>('select').element.selectedIndex).toBe(0)
    expect(view.find<HTMLInputElement>('#time-log-hours').element.value).toBe('0')
    expect(view.find<HTMLInputElement>('input[type="checkbox"]').element.checked).toBe(true)
  })

  it.each([
    { name: 'negative hours', fields: { project: 1, hours: '-1', minutes: '30' }, error: true },
    { name: 'both fields emptied', fields: { project: 1, hours: '', minutes: '' }, error: true },
    { name: 'an emptied date', fields: { project: 1, hours: '1' }, date: '', error: false },
  ])('refuses $name without a request', async ({ fields, date, error }) => {
    const service = fakeService()
    const view = await mountView()
    await openForm(view)
    await fill(view, fields)
    if (date !== undefined) await view.find('input[type="date"]').setValue(date)
    await button(view, 'Lägg till tid').trigger('click')
    await flushPromises()
    expect(service.create).not.toHaveBeenCalled()
    expect(view.text().includes('Ange tid')).toBe(error)
    expect(view.find('select').exists()).toBe(true)
  })

  it.each([
    { name: 'no project', fields: { hours: '1' } },
    { name: 'zero hours and minutes', fields: { project: 1, hours: '0', minutes: '0' } },
  ])('disables the add button with $name', async ({ fields }) => {
    fakeService()
    const view = await mountView()
    await openForm(view)
    await fill(view, fields)
    expect(button(view, 'Lägg till tid').attributes('disabled')).toBeDefined()
  })

  it('is busy while the add is in flight and keeps the input when it fails', async () => {
    allowConsole('error', 'Failed to create time log: ApiError: The given data was invalid.')
    const answer = pending<unknown>()
    const service = fakeService()
    service.create.mockReturnValueOnce(answer.promise)
    const view = await mountView()
    await openForm(view)
    await fill(view, { project: 1, hours: '1', description: 'Möte' })
    await button(view, 'Lägg till tid').trigger('click')
    expect(button(view, 'Laddar...').attributes('disabled')).toBeDefined()

    answer.reject(new ApiError(422, { message: 'The given data was invalid.' }))
    await flushPromises()
    expect(view.text()).toContain('Ett fel uppstod')
    expect(button(view, 'Lägg till tid').attributes('disabled')).toBeUndefined()
    expect(view.find<HTMLInputElement>('#time-log-hours').element.value).toBe('1')
    expect(
      view.find<HTMLInputElement>('input[placeholder="Vad jobbar du med?"]').element.value,
    ).toBe('Möte')
    expect(service.list).toHaveBeenCalledOnce()
  })

  it('cancel closes the form and drops its input', async () => {
    fakeService()
    const view = await mountView()
    await openForm(view)
    await fill(view, { project: 1, hours: '3' })
    await button(view, 'Avbryt').trigger('click')
    expect(view.find('select').exists()).toBe(false)
    await openForm(view)
    expect(view.find<HTMLInputElement>('#time-log-hours').element.value).toBe('0')
  })
})

describe('TimeLog edit', () => {
  const twoEntries = () => [
    entry(1, '2025-06-15', 90, { description: 'Startsida' }),
    entry(2, '2025-06-14', 45, { description: null }),
  ]

  const editor = (view: VueWrapper) => view.find('li input[placeholder="Beskrivning"]')
  const editorNumbers = (view: VueWrapper) =>
    view.findAll<HTMLInputElement>('li input[type="number"]').map((i) => i.element.value)

  it('opens one row at a time with the minutes split into hours', async () => {
    fakeService(twoEntries())
    const view = await mountView()
    const edits = view.findAll('button[title="Redigera"]')
    await edits[0]!.trigger('click')
    expect(editorNumbers(view)).toEqual(['1', '30'])
    expect((editor(view).element as HTMLInputElement).value).toBe('Startsida')

    await editor(view).setValue('ändrad')
    await edits[1]!.trigger('click')
    expect(view.findAll('li input[placeholder="Beskrivning"]')).toHaveLength(1)
    expect(editorNumbers(view)).toEqual(['0', '45'])
    expect((editor(view).element as HTMLInputElement).value).toBe('')

    await button(view, 'Avbryt').trigger('click')
    expect(editor(view).exists()).toBe(false)
  })

  it('does nothing at all for a total of zero', async () => {
    const service = fakeService(twoEntries())
    const view = await mountView()
    await view.findAll('button[title="Redigera"]')[0]!.trigger('click')
    const [hours, minutes] = view.findAll('li input[type="number"]')
    await hours!.setValue('0')
    await minutes!.setValue('')
    await button(view, 'Spara').trigger('click')
    await flushPromises()
    expect(service.update).not.toHaveBeenCalled()
    expect(editor(view).exists()).toBe(true)
  })

  it.each([
    {
      name: 'a new description',
      hours: '2',
      minutes: '5',
      text: 'Ny text',
      body: { minutes: 125, description: 'Ny text' },
    },
    { name: 'an emptied description', hours: '0', minutes: '75', text: '', body: { minutes: 75 } },
  ])('saves $name, reloads and then closes', async ({ hours, minutes, text, body }) => {
    const answer = pending<unknown>()
    const service = fakeService(twoEntries(), [entry(1, '2025-06-15', body.minutes)])
    service.update.mockReturnValueOnce(answer.promise)
    const view = await mountView()
    await view.findAll('button[title="Redigera"]')[0]!.trigger('click')
    const [hoursField, minutesField] = view.findAll('li input[type="number"]')
    await hoursField!.setValue(hours)
    await minutesField!.setValue(minutes)
    await editor(view).setValue(text)
    await button(view, 'Spara').trigger('click')
    expect(button(view, 'Laddar...').attributes('disabled')).toBeDefined()

    answer.resolve({})
    await flushPromises()
    expect(service.update).toHaveBeenCalledOnce()
    expect(service.update.mock.calls[0]![0]).toBe(1)
    expect(JSON.stringify(service.update.mock.calls[0]![1])).toBe(JSON.stringify(body))
    expect(service.list).toHaveBeenCalledTimes(2)
    expect(editor(view).exists()).toBe(false)
  })

  it('leaves an editor opened on another row while a save was under way', async () => {
    const answer = pending<unknown>()
    const service = fakeService(twoEntries(), twoEntries())
    service.update.mockReturnValueOnce(answer.promise)
    const view = await mountView()
    const edits = view.findAll('button[title="Redigera"]')
    await edits[0]!.trigger('click')
    await button(view, 'Spara').trigger('click')
    await edits[1]!.trigger('click')
    await editor(view).setValue('pågår')

    answer.resolve({})
    await flushPromises()
    expect(service.list).toHaveBeenCalledTimes(2)
    expect((editor(view).element as HTMLInputElement).value).toBe('pågår')
    expect(editorNumbers(view)).toEqual(['0', '45'])
  })

  it('keeps the editor and its input when the service refuses', async () => {
    allowConsole('error', 'Failed to update time log: ApiError: Request failed')
    const service = fakeService(twoEntries())
    service.update.mockRejectedValueOnce(new ApiError(500, {}))
    const view = await mountView()
    await view.findAll('button[title="Redigera"]')[0]!.trigger('click')
    await editor(view).setValue('kvar')
    await button(view, 'Spara').trigger('click')
    await flushPromises()
    expect(console.error).toHaveBeenCalledOnce()
    expect((editor(view).element as HTMLInputElement).value).toBe('kvar')
    expect(button(view, 'Spara').attributes('disabled')).toBeUndefined()
    expect(service.list).toHaveBeenCalledOnce()
  })
})

describe('TimeLog delete', () => {
  it.each([
    { locale: 'sv', question: 'Ta bort 1t 30m?' },
    { locale: 'en', question: 'Delete 1t 30m?' },
  ])('asks "$question" and sends nothing when declined', async ({ locale, question }) => {
    const confirm = answerConfirm(false)
    const service = fakeService([entry(7, '2025-06-15', 90)])
    const view = await mountView(locale)
    await view.find(`button[title="${locale === 'sv' ? 'Ta bort' : 'Delete'}"]`).trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledExactlyOnceWith(question)
    expect(service.delete).not.toHaveBeenCalled()
    expect(service.list).toHaveBeenCalledOnce()
  })

  it('deletes after OK and reloads', async () => {
    answerConfirm(true)
    const service = fakeService(
      [entry(7, '2025-06-15', 90), entry(8, '2025-06-15', 30)],
      [entry(8, '2025-06-15', 30)],
    )
    const view = await mountView()
    await view.findAll('button[title="Ta bort"]')[0]!.trigger('click')
    await flushPromises()
    expect(service.delete).toHaveBeenCalledExactlyOnceWith(7)
    expect(listed(view)).toEqual([['Idag', 'Webbplats | Post 8 | 0t 30m']])
  })

  it('keeps the list when the delete fails', async () => {
    allowConsole('error', 'Failed to delete time log: ApiError: Not found.')
    answerConfirm(true)
    const service = fakeService([entry(7, '2025-06-15', 90)])
    service.delete.mockRejectedValueOnce(new ApiError(404, { message: 'Not found.' }))
    const view = await mountView()
    await view.find('button[title="Ta bort"]').trigger('click')
    await flushPromises()
    expect(console.error).toHaveBeenCalledOnce()
    expect(service.list).toHaveBeenCalledOnce()
    expect(listed(view)).toEqual([['Idag', 'Webbplats | Post 7 | 1t 30m']])
  })

  it('keeps the former list when the reload after a delete fails', async () => {
    allowConsole('error', 'Failed to fetch time logs: TypeError: Load failed')
    answerConfirm(true)
    fakeService([entry(7, '2025-06-15', 90)], new TypeError('Load failed'))
    const view = await mountView()
    await view.find('button[title="Ta bort"]').trigger('click')
    await flushPromises()
    expect(console.error).toHaveBeenCalledOnce()
    expect(listed(view)).toEqual([['Idag', 'Webbplats | Post 7 | 1t 30m']])
  })
})

describe('TimeLog with odd answers from the service', () => {
  const window = 'GET /time-logs?from=2025-06-07&to=2025-06-14'
  // 9007199254740993 is read as 9007199254740992, another record's id.
  const answer = `[null, 7, {"date": "2025-06-15"},
    {"id": 1, "date": "2025-06-15", "minutes": 60, "description": "A", "project": null},
    {"id": 2, "date": "2025-06-15", "minutes": "90", "description": "B", "project": null},
    {"id": 9007199254740993, "date": "2025-06-14", "minutes": 15, "description": "C",
     "project": null}]`

  it('skips what is no record, counts text minutes as numbers and deletes no other record', async () => {
    allowConsole('error', 'Failed to delete time log: RangeError: An id from the service is too')
    answerConfirm(true)
    const service = stubService({ [window]: new Response(answer) })
    const view = await mountView()
    expect(view.text()).toMatch(/Senaste 7 dagarna\s*2t 45m/)
    expect(listed(view)).toEqual([
      ['Idag', 'Okänt projekt | A | 1t 0m', 'Okänt projekt | B | 1t 30m'],
      ['Igår', 'Okänt projekt | C | 0t 15m'],
    ])
    service.clear()
    await view.findAll('button[title="Ta bort"]')[2]!.trigger('click')
    await flushPromises()
    expect(service.requests()).toEqual([])
    expect(console.error).toHaveBeenCalledOnce()
  })
})
