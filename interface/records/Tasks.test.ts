import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useProjectsStore } from '../service/projects'
import type { TaskRecord } from '../service/types'
import { allowConsole } from '../testing/console'
import { setTimeZone } from '../testing/timeZone'
import { answerConfirm, choose, mountLoaded } from '../testing/views'
import { dueDateText, isOverdue, shownTasks } from './taskList'
import Tasks from './Tasks.vue'
import { failure, heldAnswer, stubService } from '../testing/testService'

const acme = { id: 7, name: 'Webbplats', customer: { name: 'Acme AB' } }
const intern = { id: 8, name: 'Intern', customer: null }

const task = (id: number, fields: Partial<TaskRecord> = {}): TaskRecord => ({
  id,
  title: `Uppgift ${id}`,
  project_id: null,
  due_date: null,
  is_completed: false,
  project: null,
  ...fields,
})

// Local date 2025-03-10 in Stockholm, as the clock below says.
const offer = task(1, { title: 'Offert', project_id: 7, project: acme, due_date: '2025-03-10' })
const deps = task(2, { title: 'Beroenden', project_id: 8, project: intern, due_date: '2025-03-09' })
const auditor = task(3, { title: 'Revisor' })
const login = task(4, {
  title: 'Inloggning',
  project_id: 7,
  project: acme,
  due_date: '2025-03-09',
  is_completed: true,
})
const loaded = [offer, deps, auditor, login]

const openList = 'GET /tasks?completed=false'
const fullList = 'GET /tasks?completed=true'

beforeEach(() => {
  setTimeZone('Europe/Stockholm')
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2025-03-10T09:00:00Z') })
  setActivePinia(createPinia())
  useProjectsStore().items = [acme, intern]
})

afterEach(() => {
  vi.useRealTimers()
})

const mountTasks = () => mountLoaded(Tasks)

const titles = (view: VueWrapper) => view.findAll('li p').map((p) => p.text())
const row = (view: VueWrapper, title: string) =>
  view.findAll('li').find((li) => li.text().includes(title))!
const button = (view: VueWrapper, text: string) =>
  view.findAll('button').find((b) => b.text() === text)!

describe('shownTasks', () => {
  it.each([
    { showCompleted: false, filter: null, ids: [1, 2, 3] },
    { showCompleted: true, filter: null, ids: [1, 2, 3, 4] },
    { showCompleted: false, filter: 7, ids: [1] },
    { showCompleted: true, filter: 7, ids: [1, 4] },
    { showCompleted: true, filter: 9, ids: [] },
  ])('completed $showCompleted, project $filter: $ids', ({ showCompleted, filter, ids }) => {
    expect(shownTasks(loaded, showCompleted, filter).map((t) => t.id)).toEqual(ids)
  })
})

describe('due dates', () => {
  it.each([
    { due: '2025-03-10', text: null, overdue: false },
    { due: '2025-03-09', text: '2025-03-09', overdue: true },
    { due: '2025-03-11', text: '2025-03-11', overdue: false },
    { due: '2024-12-31', text: '2024-12-31', overdue: true },
  ])('$due against 2025-03-10: $text', ({ due, text, overdue }) => {
    expect(dueDateText(due, '2025-03-10')).toBe(text)
    expect(isOverdue(task(1, { due_date: due }), '2025-03-10')).toBe(overdue)
    expect(isOverdue(task(1, { due_date: due, is_completed: true }), '2025-03-10')).toBe(false)
  })

  it('takes today from the local calendar, not from UTC', async () => {
    // 00:30 in Stockholm is still yesterday in UTC.
    vi.setSystemTime(new Date('2025-03-10T23:30:00Z'))
    stubService({ [openList]: [task(1, { due_date: '2025-03-11' })] })
    const view = await mountTasks()
    expect(view.find('li').text()).toContain('Idag')
  })
})

describe('Tasks list', () => {
  it('asks for open tasks, hides completed ones anyway and marks due dates', async () => {
    const service = stubService({ [openList]: loaded })
    const view = await mountTasks()
    expect(service.requests()).toEqual([openList])
    expect(titles(view)).toEqual(['Offert', 'Beroenden', 'Revisor'])

    const today = row(view, 'Offert')
    expect(today.text()).toContain('Webbplats')
    expect(today.find('span.text-red-500').exists()).toBe(false)
    expect(today.text()).toContain('Idag')
    expect(today.find('button').attributes('title')).toBe('Markera som klar')
    const late = row(view, 'Beroenden')
    expect(late.find('span.text-red-500').text()).toBe('2025-03-09')
    expect(row(view, 'Revisor').find('.text-xs').text()).toBe('')
  })

  it('filters by project without asking and reloads only for the completed box', async () => {
    const service = stubService({ [openList]: loaded, [fullList]: loaded })
    const view = await mountTasks()
    const filter = view.find('select[aria-label="Filter"]')
    expect(filter.findAll('option').map((o) => o.text())).toEqual([
      'Alla projekt',
      'Webbplats',
      'Intern',
    ])

    await choose(filter, 'Webbplats')
    expect(titles(view)).toEqual(['Offert'])
    await view.find('input[type="checkbox"]').setValue(true)
    await flushPromises()
    expect(service.requests()).toEqual([openList, fullList])
    expect(titles(view)).toEqual(['Offert', 'Inloggning'])

    const done = row(view, 'Inloggning')
    expect(done.find('p').classes()).toContain('line-through')
    expect(done.find('span.text-red-500').exists()).toBe(false)
    expect(done.find('button').attributes('title')).toBe('Markera som ej klar')

    await choose(filter, 'Alla projekt')
    expect(titles(view)).toEqual(['Offert', 'Beroenden', 'Revisor', 'Inloggning'])
    service.routes[fullList] = [auditor]
    await view.find('input[type="checkbox"]').setValue(false)
    await view.find('input[type="checkbox"]').setValue(true)
    await flushPromises()
    await choose(filter, 'Intern')
    expect(titles(view)).toEqual([])
    expect(view.text()).toContain('Inga uppgifter')
  })

  it('keeps the previous list when a load fails and shows the spinner while loading', async () => {
    allowConsole('error', 'Failed to fetch tasks: ApiError: Server Error')
    const held = heldAnswer(loaded)
    const service = stubService({ [openList]: held.promise, [fullList]: failure() })
    const view = await mountTasks()
    expect(view.find('.animate-spin').exists()).toBe(true)
    held.release()
    await flushPromises()
    expect(view.find('.animate-spin').exists()).toBe(false)

    await view.find('input[type="checkbox"]').setValue(true)
    await flushPromises()
    expect(service.requests()).toEqual([openList, fullList])
    expect(titles(view)).toEqual(['Offert', 'Beroenden', 'Revisor', 'Inloggning'])
  })
})

describe('Tasks changes', () => {
  it('adds a task with the title as typed, the project and an optional due date', async () => {
    const service = stubService({ [openList]: [], 'POST /tasks': { id: 9 } })
    const view = await mountTasks()
    await button(view, 'Lägg till uppgift').trigger('click')
    const form = view.find('.space-y-3')
    const projectChoice = form.find('select')
    expect(projectChoice.findAll('option').map((o) => o.text())).toEqual([
      'Välj projekt...',
      'Webbplats (Acme AB)',
      'Intern',
    ])
    expect(form.find('label').text()).toBe('Förfallodatum (valfritt)')
    const add = () => button(view, 'Lägg till uppgift')

    await form.find('input[type="text"]').setValue('   ')
    expect(add().attributes('disabled')).toBeDefined()
    await choose(projectChoice, 'Intern')
    expect(add().attributes('disabled')).toBeUndefined()
    await add().trigger('click')
    await flushPromises()

    expect(service.sent.slice(1)).toEqual([
      { route: 'POST /tasks', body: { title: '   ', project_id: 8 } },
      { route: openList },
    ])
    expect(view.find('input[type="text"]').exists()).toBe(false)

    await button(view, 'Lägg till uppgift').trigger('click')
    expect((view.find('input[type="text"]').element as HTMLInputElement).value).toBe('')
    await view.find('input[type="text"]').setValue('Ring Acme')
    await choose(view.find('select'), 'Webbplats (Acme AB)')
    await view.find('input[type="date"]').setValue('2025-04-01')
    await button(view, 'Lägg till uppgift').trigger('click')
    await flushPromises()
    expect(JSON.stringify(service.sent.at(-2)!.body)).toBe(
      '{"title":"Ring Acme","project_id":7,"due_date":"2025-04-01"}',
    )
  })

  it('keeps the add form and its input when the add fails', async () => {
    allowConsole('error', 'Failed to create task: ApiError: The title field is required.')
    const held = heldAnswer(failure(422, 'The title field is required.'))
    const service = stubService({ [openList]: [], 'POST /tasks': held.promise })
    const view = await mountTasks()
    await button(view, 'Lägg till uppgift').trigger('click')
    await view.find('input[type="text"]').setValue('Ring Acme')
    await choose(view.find('select'), 'Webbplats (Acme AB)')
    await button(view, 'Lägg till uppgift').trigger('click')
    const busy = button(view, 'Laddar...')
    expect(busy.attributes('disabled')).toBeDefined()
    held.release()
    await flushPromises()
    expect(service.requests()).toEqual([openList, 'POST /tasks'])
    expect((view.find('input[type="text"]').element as HTMLInputElement).value).toBe('Ring Acme')
    expect(button(view, 'Lägg till uppgift').attributes('disabled')).toBeUndefined()
  })

  it('cannot add without projects in the store', async () => {
    useProjectsStore().items = []
    stubService({ [openList]: [] })
    const view = await mountTasks()
    await button(view, 'Lägg till uppgift').trigger('click')
    await view.find('input[type="text"]').setValue('Ring Acme')
    expect(view.find('select').findAll('option')).toHaveLength(1)
    expect(button(view, 'Lägg till uppgift').attributes('disabled')).toBeDefined()
  })

  it('toggles and reloads, keeping an open edit; a failed toggle is only logged', async () => {
    allowConsole('error', 'Failed to toggle task: ApiError: Not found.')
    const service = stubService({ [openList]: [offer, deps], 'PATCH /tasks/1/toggle': offer })
    const view = await mountTasks()
    await row(view, 'Beroenden').find('button[title="Redigera"]').trigger('click')
    await row(view, 'Offert').find('button').trigger('click')
    await flushPromises()
    expect(service.sent.slice(1)).toEqual([{ route: 'PATCH /tasks/1/toggle' }, { route: openList }])
    // The edit belongs to its task, not to the list it was started in.
    expect(view.findAll('li')[1]!.find('input[type="text"]').exists()).toBe(true)

    await button(view, 'Avbryt').trigger('click')
    service.routes['PATCH /tasks/2/toggle'] = failure(404, 'Not found.')
    await row(view, 'Beroenden').find('button').trigger('click')
    await flushPromises()
    expect(service.requests().slice(3)).toEqual(['PATCH /tasks/2/toggle'])
  })

  it('edits one task at a time and sends a null project for the no-project choice', async () => {
    const service = stubService({ [openList]: [offer, deps], 'PATCH /tasks/1': offer })
    const view = await mountTasks()
    await row(view, 'Beroenden').find('button[title="Redigera"]').trigger('click')
    await row(view, 'Offert').find('button[title="Redigera"]').trigger('click')
    expect(view.findAll('li input[type="text"]')).toHaveLength(1)

    const form = view.find('li')
    expect((form.find('input[type="text"]').element as HTMLInputElement).value).toBe('Offert')
    expect(
      form
        .find('select')
        .findAll('option')
        .map((o) => o.text()),
    ).toEqual(['Välj projekt...', 'Webbplats', 'Intern'])
    await form.find('input[type="text"]').setValue('')
    expect(button(view, 'Spara').attributes('disabled')).toBeDefined()
    await form.find('input[type="text"]').setValue('Offert v2')
    await choose(form.find('select'), 'Välj projekt...')
    await form.find('input[type="date"]').setValue('')
    await button(view, 'Spara').trigger('click')
    await flushPromises()

    expect(service.sent.slice(1)).toEqual([
      { route: 'PATCH /tasks/1', body: { title: 'Offert v2', project_id: null } },
      { route: openList },
    ])
    expect(JSON.stringify(service.sent[1]!.body)).toBe('{"title":"Offert v2","project_id":null}')
    expect(view.findAll('li input[type="text"]')).toHaveLength(0)
  })

  it('keeps the edit form with the edited values when the edit fails', async () => {
    allowConsole('error', 'Failed to update task: ApiError: Server Error')
    const service = stubService({ [openList]: [offer], 'PATCH /tasks/1': failure() })
    const view = await mountTasks()
    await view.find('button[title="Redigera"]').trigger('click')
    await view.find('li input[type="text"]').setValue('Offert v2')
    await button(view, 'Spara').trigger('click')
    await flushPromises()
    expect(service.requests()).toEqual([openList, 'PATCH /tasks/1'])
    expect((view.find('li input[type="text"]').element as HTMLInputElement).value).toBe('Offert v2')

    await button(view, 'Avbryt').trigger('click')
    expect(titles(view)).toEqual(['Offert'])
  })

  it.each([
    { confirmed: false, answer: undefined, after: [] },
    { confirmed: true, answer: undefined, after: ['DELETE /tasks/1', openList] },
    { confirmed: true, answer: failure(), after: ['DELETE /tasks/1'] },
  ])('deletes only after OK (OK $confirmed)', async ({ confirmed, answer, after }) => {
    if (answer) allowConsole('error', 'Failed to delete task: ApiError: Server Error')
    const confirm = answerConfirm(confirmed)
    const service = stubService({ [openList]: [offer], 'DELETE /tasks/1': answer })
    const view = await mountTasks()
    await view.find('button[title="Ta bort"]').trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledWith('Ta bort "Offert"?')
    expect(service.requests().slice(1)).toEqual(after)
  })
})

describe('Tasks with odd answers from the service', () => {
  it('lists the records among elements that are none', async () => {
    stubService({
      [openList]: new Response(
        '[null, {"title": "utan id"}, {"id": 5, "title": "Offert", "project_id": "7", "is_completed": false, "project": null}]',
      ),
    })
    const view = await mountTasks()
    expect(titles(view)).toEqual(['Offert'])
    // The project id came as text; the filter compares it as the number it is.
    await choose(view.find('select[aria-label="Filter"]'), 'Webbplats')
    expect(titles(view)).toEqual(['Offert'])
  })
})
