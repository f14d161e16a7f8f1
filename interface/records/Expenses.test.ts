import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppI18n } from '../app/i18n'
import { setApiUrl, setToken, webBaseUrl } from '../service/client'
import { useProjectsStore } from '../service/projects'
import type { ExpenseRecord } from '../service/types'
import { bytesToBase64 } from '../shell/base64'
import { allowConsole } from '../testing/console'
import { installFakeShell } from '../testing/fakeShell'
import { sendXhrThroughFetch } from '../testing/fakeXhr'
import { setTimeZone } from '../testing/timeZone'
import { answerConfirm, choose } from '../testing/views'
import Expenses from './Expenses.vue'

const api = 'http://127.0.0.1:8787/api'

interface Sent {
  route: string
  body?: unknown
  receipt?: File
}

type Answer = unknown | Response | (() => unknown)

/**
 * Answers the view's requests by "METHOD /path" (the list's query left off);
 * a route nobody set answers 500. Receipts arrive as multipart form data, sent
 * by XMLHttpRequest.
 */
function stubService(routes: Record<string, Answer>) {
  const sent: Sent[] = []
  sendXhrThroughFetch()
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const path = url.slice(api.length)
      const route = `${init.method} ${path.split('?')[0]}`
      const record: Sent = { route: `${init.method} ${path}` }
      if (init.body instanceof FormData) record.receipt = init.body.get('receipt') as File
      else if (init.body !== undefined) record.body = JSON.parse(String(init.body))
      sent.push(record)
      const given = routes[route]
      const answer = await (typeof given === 'function' ? (given as () => unknown)() : given)
      if (answer instanceof Response) return answer
      if (!(route in routes)) return Response.json({ message: 'Boom' }, { status: 500 })
      return answer === undefined ? new Response(null, { status: 204 }) : Response.json(answer)
    }),
  )
  return {
    sent,
    routes: () => sent.map((s) => s.route),
    last: (route: string) => sent.filter((s) => s.route === route).at(-1),
  }
}

const failed = (status = 500) => Response.json({ message: 'Boom' }, { status })

function expense(fields: Partial<ExpenseRecord> = {}): ExpenseRecord {
  return {
    id: 1,
    date: '2025-03-10',
    description: 'Tåg',
    amount: 100,
    vat_amount: null,
    category: null,
    is_billable: true,
    project_id: null,
    project: null,
    receipt_path: null,
    ...fields,
  }
}

const pdfBytes = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x00, 0xff])

/** A shell whose dialog answers `path` (null: cancelled) and whose files hold `pdfBytes`. */
function shellPicking(path: string | null, read: () => unknown = () => bytesToBase64(pdfBytes)) {
  return installFakeShell({
    'plugin:dialog|open': () => path,
    'plugin:fs|read_file': read,
  })
}

function mountView(i18n = createAppI18n()) {
  return mount(Expenses, { global: { plugins: [i18n] }, attachTo: document.body })
}

async function switchLocale(i18n: ReturnType<typeof createAppI18n>, code: string) {
  ;(i18n.global.locale as unknown as { value: string }).value = code
  await flushPromises()
}

/** The small second line of a row, part by part. */
const details = (row: ReturnType<ReturnType<typeof mountView>['find']>) =>
  row
    .findAll('p')[1]!
    .findAll('span')
    .map((part) => part.text())
const button = (view: ReturnType<typeof mountView>, label: string) =>
  view.findAll('button').find((b) => b.text().includes(label))!
const iconButton = (view: ReturnType<typeof mountView>, icon: string, row = 0) =>
  view.findAll('li')[row]!.find(`button:has(svg.lucide-${icon})`)

async function openForm(view: ReturnType<typeof mountView>) {
  await button(view, 'Lägg till utlägg').trigger('click')
}

async function fillForm(view: ReturnType<typeof mountView>, description: string, amount: string) {
  await view.find('input[type="text"]').setValue(description)
  await view.find('#expense-amount').setValue(amount)
}

beforeEach(() => {
  setActivePinia(createPinia())
  setApiUrl(api)
  setToken('tok-1')
  document.body.innerHTML = ''
})

afterEach(() => {
  vi.useRealTimers()
})

describe('the list', () => {
  it.each([
    // The window steps back on the local calendar: over the spring change
    // to summer time 30 days are 719 hours, not 720.
    { tz: 'Europe/Stockholm', now: '2025-04-14T23:30:00Z', from: '2025-03-16', to: '2025-04-14' },
    { tz: 'UTC', now: '2025-03-01T12:00:00Z', from: '2025-01-30', to: '2025-03-01' },
    { tz: 'America/New_York', now: '2025-01-10T03:00:00Z', from: '2024-12-11', to: '2025-01-10' },
  ])('asks for the thirty days before $now in $tz', async ({ tz, now, from, to }) => {
    setTimeZone(tz)
    vi.useFakeTimers({ now: new Date(now), toFake: ['Date'] })
    const service = stubService({ 'GET /expenses': [] })
    mountView()
    await flushPromises()
    expect(service.routes()).toEqual([`GET /expenses?from=${from}&to=${to}`])
  })

  it('shows rows, krona amounts and the total; decimal texts count, unreadable amounts do not', async () => {
    stubService({
      'GET /expenses': [
        expense({
          id: 1,
          date: '2025-03-08',
          description: 'Designprogram',
          amount: 1234.5,
          category: 'software',
          project_id: 2,
          project: { name: 'Mobilapp' },
          receipt_path: 'receipts/1-licens.png',
        }),
        expense({ id: 2, amount: '189.00', category: 'party', is_billable: false }),
        expense({ id: 3, amount: 'n/a' }),
      ],
    })
    const view = mountView()
    await flushPromises()
    const rows = view.findAll('li')
    expect(rows).toHaveLength(3)
    expect(rows.map(details)).toEqual([
      ['2025-03-08', 'Mjukvara', 'Mobilapp'],
      ['2025-03-10', 'party', 'Ej fakturerbar'],
      ['2025-03-10'],
    ])
    expect(rows.map((row) => row.find('.tabular-nums').text())).toEqual([
      '1\u00a0234,50\u00a0kr',
      '189,00\u00a0kr',
      '0,00\u00a0kr',
    ])
    expect(view.text()).toContain('Senaste 30 dagarna')
    expect(view.find('.text-primary-600.font-bold').text()).toBe('1\u00a0423,50\u00a0kr')

    // A stored receipt: badge, link to the web site (not the API base) and remove button.
    const link = rows[0]!.find('a')
    expect(link.attributes()).toMatchObject({
      href: `${webBaseUrl}/storage/receipts/1-licens.png`,
      target: '_blank',
    })
    expect(link.text()).toBe('Visa kvitto')
    expect(rows[0]!.find('[title="Kvitto bifogat"]').exists()).toBe(true)
    expect(rows[0]!.find('[title="Bifoga kvitto"]').exists()).toBe(false)
    expect(rows[1]!.find('a').exists()).toBe(false)
    expect(rows[1]!.find('[title="Bifoga kvitto"]').text()).toBe('Kvitto')
  })

  it('shows no summary and says an error occurred, not that there are none, when a load fails', async () => {
    allowConsole('error', 'Failed to fetch expenses: ApiError: Boom')
    stubService({ 'GET /expenses': failed() })
    const view = mountView()
    await flushPromises()
    expect(view.text()).toContain('Ett fel uppstod')
    expect(view.text()).not.toContain('Inga utlägg')
    expect(view.text()).not.toContain('Senaste 30 dagarna')
    expect(console.error).toHaveBeenCalledTimes(1)
  })

  it('keeps the category labels of the language it opened in', async () => {
    stubService({ 'GET /expenses': [expense({ category: 'food' })] })
    const i18n = createAppI18n()
    const view = mountView(i18n)
    await flushPromises()
    await switchLocale(i18n, 'en')
    await button(view, 'Add expense').trigger('click')
    expect(details(view.find('li'))).toEqual(['2025-03-10', 'Mat'])
    const choices = view.find('form select').findAll('option')
    expect(choices.map((option) => option.text())).toEqual([
      'Category',
      'Resa',
      'Mat',
      'Utrustning',
      'Mjukvara',
      'Kontor',
      'Övrigt',
    ])
  })
})

describe('adding', () => {
  it.each([
    {
      name: 'a project, VAT and category',
      fill: {
        amount: '125.5',
        vat: '25',
        category: 'Resa',
        project: 'Acme (Acme AB)',
        billable: true,
      },
      body: {
        project_id: 7,
        date: '2025-03-10',
        description: ' Tåg ',
        amount: 125.5,
        vat_amount: 25,
        category: 'travel',
        is_billable: true,
      },
    },
    {
      name: 'amounts with blanks between the thousands',
      fill: {
        amount: '12 499,00',
        vat: '2\u00a0499,80',
        category: 'Kategori',
        project: 'Projekt (valfritt)',
        billable: true,
      },
      body: {
        date: '2025-03-10',
        description: ' Tåg ',
        amount: 12499,
        vat_amount: 2499.8,
        is_billable: true,
      },
    },
    {
      name: 'a VAT of 0, no category, no project, not billable',
      fill: {
        amount: '125,5',
        vat: '0,0',
        category: 'Kategori',
        project: 'Projekt (valfritt)',
        billable: false,
      },
      body: { date: '2025-03-10', description: ' Tåg ', amount: 125.5, is_billable: false },
    },
  ])('sends $name in the fixed key order', async ({ fill, body }) => {
    vi.useFakeTimers({ now: new Date('2025-03-10T08:00:00Z'), toFake: ['Date'] })
    useProjectsStore().items = [{ id: 7, name: 'Acme', customer: { name: 'Acme AB' } }]
    const service = stubService({ 'GET /expenses': [], 'POST /expenses': expense({ id: 9 }) })
    const view = mountView()
    await flushPromises()
    await openForm(view)
    await fillForm(view, ' Tåg ', fill.amount)
    await view.find('#expense-vat').setValue(fill.vat)
    const [category, project] = view.findAll('form select')
    await choose(category!, fill.category)
    await choose(project!, fill.project)
    expect(project!.text()).toContain('Acme (Acme AB)')
    expect(project!.find('option').text()).toBe('Projekt (valfritt)')
    await view.find('input[type="checkbox"]').setValue(fill.billable)
    await view.find('form').trigger('submit')
    await flushPromises()

    const sent = service.last('POST /expenses')!.body
    expect(JSON.stringify(sent)).toBe(JSON.stringify(body))
    expect(service.routes().filter((r) => r.startsWith('GET'))).toHaveLength(2)
    expect(view.find('form').exists()).toBe(false)
    await openForm(view)
    expect(view.find<HTMLInputElement>('input[type="text"]').element.value).toBe('')
  })

  it.each([
    { description: '', amount: '10', enabled: false },
    { description: 'Tåg', amount: '', enabled: false },
    { description: 'Tåg', amount: '0', enabled: false },
    { description: 'Tåg', amount: '-5', enabled: true },
    { description: ' ', amount: '0.01', enabled: true },
    { description: 'Tåg', amount: '49,90', enabled: true },
    { description: 'Tåg', amount: '0,00', enabled: false },
    { description: 'Tåg', amount: '49,9,0', enabled: false },
  ])('enables the add button for "$description" and "$amount": $enabled', async (row) => {
    stubService({ 'GET /expenses': [] })
    const view = mountView()
    await flushPromises()
    await openForm(view)
    await fillForm(view, row.description, row.amount)
    const add = view.find('button[type="submit"]')
    expect(add.attributes('disabled') === undefined).toBe(row.enabled)
  })

  // An exponent, a text that is not finite or a third decimal in kronor
  // reads as no number: nothing is booked, not even without the VAT.
  it.each([
    { field: '#expense-vat', text: '1e400', then: '1 234,50', read: 1234.5 },
    { field: '#expense-amount', text: '1e400', then: '49,90', read: 49.9 },
    { field: '#expense-amount', text: '1e3', then: '49.90', read: 49.9 },
    { field: '#expense-vat', text: 'Infinity', then: '49,90', read: 49.9 },
    { field: '#expense-vat', text: '1.234', then: '1 234', read: 1234 },
    { field: '#expense-amount', text: '12,345', then: '12,34', read: 12.34 },
    { field: '#expense-amount', text: '1.234,50', then: '1 234,50', read: 1234.5 },
    { field: '#expense-vat', text: '12,5%', then: '-5', read: -5 },
    { field: '#expense-vat', text: '1 234 50', then: '  12 ', read: 12 },
  ])(
    'holds the add back while $field reads $text as no number, then books $then',
    async ({ field, text, then, read }) => {
      const service = stubService({ 'GET /expenses': [], 'POST /expenses': expense({ id: 9 }) })
      const view = mountView()
      await flushPromises()
      await openForm(view)
      await fillForm(view, 'Tåg', '100')
      await view.find(field).setValue(text)
      const add = view.find('button[type="submit"]')
      expect(add.attributes('disabled')).toBeDefined()
      expect(view.find(`${field} + .not-a-number`).text()).toBe(
        'Inte ett tal – rätta det för att kunna spara',
      )
      await view.find('form').trigger('submit')
      await flushPromises()
      expect(service.routes()).toHaveLength(1)

      await view.find(field).setValue(then)
      expect(view.find('form .not-a-number').exists()).toBe(false)
      await add.trigger('click')
      await flushPromises()
      expect(service.last('POST /expenses')!.body).toMatchObject({
        [field === '#expense-vat' ? 'vat_amount' : 'amount']: read,
      })
    },
  )

  it.each([
    { path: 'C:\\Users\\Eva\\Kvitton\\tåg.PDF', name: 'tåg.PDF', type: 'application/pdf' },
    { path: '/home/eva/scan.jpeg', name: 'scan.jpeg', type: 'image/jpeg' },
    { path: '/home/eva/skärmbild.png', name: 'skärmbild.png', type: 'image/png' },
    { path: '/tmp/kvitto.', name: 'kvitto.', type: 'application/pdf' },
    { path: '/tmp/kvitto', name: 'kvitto', type: 'application/octet-stream' },
    { path: '/tmp/notes.txt', name: 'notes.txt', type: 'application/octet-stream' },
    { path: 'C:\\mapp\\', name: 'receipt', type: 'application/octet-stream' },
  ])('uploads $path as $name, $type, after the add', async ({ path, name, type }) => {
    const shell = shellPicking(path)
    const service = stubService({
      'GET /expenses': [],
      'POST /expenses': expense({ id: 42 }),
      'POST /expenses/42/receipt': { id: 42 },
    })
    const view = mountView()
    await flushPromises()
    await openForm(view)
    await fillForm(view, 'Tåg', '100')
    await button(view, 'Klicka för att bifoga kvitto').trigger('click')
    await flushPromises()
    expect(view.find('.bg-green-50').text()).toBe(name)
    expect(shell.calls).toEqual([
      {
        cmd: 'plugin:dialog|open',
        args: {
          options: {
            multiple: false,
            filters: [
              { name: 'Documents', extensions: ['pdf', 'jpg', 'jpeg', 'png', 'gif', 'webp'] },
            ],
          },
        },
      },
      { cmd: 'plugin:fs|read_file', args: { path } },
    ])

    await view.find('form').trigger('submit')
    await flushPromises()
    expect(service.routes().slice(1)).toEqual([
      'POST /expenses',
      'POST /expenses/42/receipt',
      expect.stringMatching(/^GET \/expenses\?/),
    ])
    const receipt = service.last('POST /expenses/42/receipt')!.receipt!
    expect(receipt.name).toBe(name)
    expect(receipt.type).toBe(type)
    expect(new Uint8Array(await receipt.arrayBuffer())).toEqual(pdfBytes)
  })

  it('tells a failed receipt upload of a new expense in its row and the form, and adds it once', async () => {
    allowConsole('error', 'Failed to upload receipt: Error: Failed to upload receipt')
    shellPicking('/tmp/kvitto.pdf')
    let listed: ExpenseRecord[] = []
    let answerUpload!: (value: Response) => void
    const service = stubService({
      'GET /expenses': () => listed,
      'POST /expenses': () => {
        listed = [expense({ id: 42 })]
        return listed[0]
      },
      'POST /expenses/42/receipt': () => new Promise((resolve) => (answerUpload = resolve)),
    })
    const view = mountView()
    await flushPromises()
    await openForm(view)
    await fillForm(view, 'Tåg', '100')
    await button(view, 'Klicka för att bifoga kvitto').trigger('click')
    await flushPromises()
    await view.find('form').trigger('submit')
    await flushPromises()
    // The expense exists while its receipt is under way: a second press adds nothing.
    const add = view.find('button[type="submit"]')
    expect(add.attributes('disabled')).toBeDefined()
    await view.find('form').trigger('submit')
    await add.trigger('click')
    answerUpload(failed(413))
    await flushPromises()

    expect(service.routes().slice(1, 3)).toEqual(['POST /expenses', 'POST /expenses/42/receipt'])
    expect(service.routes().slice(3)).toEqual([expect.stringMatching(/^GET \/expenses\?/)])
    expect(console.error).toHaveBeenCalledTimes(1)
    // Added, closed and reset as ever; the new row says what went wrong and
    // offers its attach button.
    expect(view.find('form').exists()).toBe(false)
    const row = view.find('li')
    expect(row.find('.text-red-600').text()).toBe('Kunde inte ladda upp kvittot')
    expect(row.find('[title="Bifoga kvitto"]').exists()).toBe(true)
    await openForm(view)
    expect(view.find('form .text-red-600').text()).toBe('Kunde inte ladda upp kvittot')
    expect(view.find<HTMLInputElement>('#expense-amount').element.value).toBe('')
    expect(view.find('.bg-green-50').exists()).toBe(false)
    expect(view.find('button[type="submit"]').attributes('disabled')).toBeDefined()
  })

  it('keeps the input and the pick when the add fails, shows the error, and sends nothing more', async () => {
    allowConsole('error', 'Failed to create expense: ApiError: Boom')
    shellPicking('/tmp/kvitto.pdf')
    let answer!: (value: Response) => void
    const service = stubService({
      'GET /expenses': [],
      'POST /expenses': () => new Promise((resolve) => (answer = resolve)),
    })
    const view = mountView()
    await flushPromises()
    await openForm(view)
    await fillForm(view, 'Tåg', '100')
    await button(view, 'Klicka för att bifoga kvitto').trigger('click')
    await flushPromises()
    await view.find('form').trigger('submit')
    await flushPromises()
    const add = view.find('button[type="submit"]')
    expect(add.text()).toBe('Laddar...')
    expect(add.attributes('disabled')).toBeDefined()
    await view.find('form').trigger('submit')

    answer(failed(422))
    await flushPromises()
    expect(service.routes().slice(1)).toEqual(['POST /expenses'])
    expect(view.find('.text-red-600').text()).toBe('Kunde inte spara')
    expect(view.find<HTMLInputElement>('input[type="text"]').element.value).toBe('Tåg')
    expect(view.find('.bg-green-50').text()).toBe('kvitto.pdf')
    expect(add.text()).toBe('Lägg till utlägg')
  })

  it.each([
    { name: 'a cancelled dialog', path: null, read: undefined, error: null },
    {
      name: 'a failed read',
      path: '/tmp/b.pdf',
      read: () => Promise.reject('forbidden path: /tmp/b.pdf'),
      error: 'Failed to select receipt: forbidden path: /tmp/b.pdf',
    },
  ])('leaves the form without a receipt after $name', async ({ path, read, error }) => {
    if (error) allowConsole('error', error)
    const shell = installFakeShell({
      'plugin:dialog|open': () => path,
      ...(read ? { 'plugin:fs|read_file': read } : {}),
    })
    stubService({ 'GET /expenses': [] })
    const view = mountView()
    await flushPromises()
    await openForm(view)
    await button(view, 'Klicka för att bifoga kvitto').trigger('click')
    await flushPromises()
    expect(view.find('.bg-green-50').exists()).toBe(false)
    expect(shell.commands()).toHaveLength(read ? 2 : 1)
    expect(console.error).toHaveBeenCalledTimes(error ? 1 : 0)
  })

  it('drops the pick and the input on cancel', async () => {
    shellPicking('/tmp/a.pdf')
    stubService({ 'GET /expenses': [] })
    const view = mountView()
    await flushPromises()
    await openForm(view)
    await fillForm(view, 'Tåg', '100')
    await button(view, 'Klicka för att bifoga kvitto').trigger('click')
    await flushPromises()
    await button(view, 'Avbryt').trigger('click')
    await openForm(view)
    expect(view.find<HTMLInputElement>('#expense-amount').element.value).toBe('')
    expect(view.find('.bg-green-50').exists()).toBe(false)
  })
})

describe('receipts of listed expenses', () => {
  it('uploads the picked file to the row, marks it while under way and reloads', async () => {
    shellPicking('C:\\Kvitton\\lunch.webp')
    let answer!: (value: unknown) => void
    const service = stubService({
      'GET /expenses': [expense({ id: 5 })],
      'POST /expenses/5/receipt': () => new Promise((resolve) => (answer = resolve)),
    })
    const view = mountView()
    await flushPromises()
    await view.find('[title="Bifoga kvitto"]').trigger('click')
    await flushPromises()
    const attach = view.find('[title="Bifoga kvitto"]')
    expect(attach.attributes('disabled')).toBeDefined()
    expect(attach.find('svg.animate-spin').exists()).toBe(true)
    answer({ id: 5 })
    await flushPromises()
    const receipt = service.last('POST /expenses/5/receipt')!.receipt!
    expect([receipt.name, receipt.type]).toEqual(['lunch.webp', 'image/webp'])
    expect(service.routes()).toHaveLength(3)
    expect(view.find('[title="Bifoga kvitto"]').attributes('disabled')).toBeUndefined()
  })

  it.each([
    {
      name: 'the upload',
      shell: () => shellPicking('/tmp/a.pdf'),
      console: 'Failed to upload receipt: Error: Failed to upload receipt',
    },
    {
      name: 'the read',
      shell: () => shellPicking('/tmp/a.pdf', () => Promise.reject('failed to open file')),
      console: 'Failed to upload receipt: failed to open file',
    },
    {
      name: 'the dialog',
      shell: () => installFakeShell({}),
      console: 'Failed to upload receipt: Command plugin:dialog|open not found',
    },
  ])(
    'reports a failure of $name in its row and the add form, in the language of that moment',
    async (row) => {
      allowConsole('error', row.console)
      row.shell()
      const service = stubService({
        'GET /expenses': [expense({ id: 5 })],
        'POST /expenses/5/receipt': failed(413),
      })
      const i18n = createAppI18n()
      const view = mountView(i18n)
      await flushPromises()
      await switchLocale(i18n, 'en')
      await view.find('[title="Attach receipt"]').trigger('click')
      await flushPromises()
      expect(console.error).toHaveBeenCalledTimes(1)
      expect(service.routes().filter((r) => r.startsWith('GET'))).toHaveLength(1)
      expect(view.find('[title="Attach receipt"]').attributes('disabled')).toBeUndefined()
      // Seen at once in the row, with the add form closed.
      expect(view.find('li .text-red-600').text()).toBe('Could not upload receipt')
      await switchLocale(i18n, 'sv')
      await openForm(view)
      expect(view.find('form .text-red-600').text()).toBe('Could not upload receipt')
    },
  )

  it('does nothing when the dialog is cancelled', async () => {
    const shell = shellPicking(null)
    const service = stubService({ 'GET /expenses': [expense({ id: 5 })] })
    const view = mountView()
    await flushPromises()
    await view.find('[title="Bifoga kvitto"]').trigger('click')
    await flushPromises()
    expect(shell.commands()).toEqual(['plugin:dialog|open'])
    expect(service.routes()).toHaveLength(1)
  })

  it.each([
    { ok: false, routes: 1 },
    { ok: true, routes: 3 },
  ])('removes a receipt only after OK ($ok)', async ({ ok, routes }) => {
    const confirm = answerConfirm(ok)
    const service = stubService({
      'GET /expenses': [expense({ id: 5, receipt_path: 'receipts/5-a.pdf' })],
      'DELETE /expenses/5/receipt': undefined,
    })
    const view = mountView()
    await flushPromises()
    await button(view, 'Ta bort kvitto').trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledWith('Vill du ta bort kvittot?')
    expect(service.routes()).toHaveLength(routes)
    if (ok) expect(service.routes()[1]).toBe('DELETE /expenses/5/receipt')
  })
})

describe('editing', () => {
  const listed = [
    expense({
      id: 1,
      description: 'Tåg',
      amount: '189.00',
      vat_amount: '11.34',
      category: 'travel',
      project_id: 7,
      is_billable: false,
    }),
    expense({ id: 2, description: 'Lunch', amount: 412.5 }),
  ]

  it('sends untouched values as the service gave them, in the fixed key order', async () => {
    useProjectsStore().items = [{ id: 7, name: 'Acme', customer: { name: 'Acme AB' } }]
    const service = stubService({ 'GET /expenses': listed, 'PATCH /expenses/1': {} })
    const view = mountView()
    await flushPromises()
    await iconButton(view, 'pencil').trigger('click')
    const form = view.find('li form')
    expect(form.findAll('select')[1]!.text()).not.toContain('Acme AB')
    await form.find('input[type="text"]').setValue('Tåg t/r')
    await form.trigger('submit')
    await flushPromises()
    expect(JSON.stringify(service.last('PATCH /expenses/1')!.body)).toBe(
      JSON.stringify({
        description: 'Tåg t/r',
        amount: '189.00',
        vat_amount: '11.34',
        category: 'travel',
        is_billable: false,
        date: '2025-03-10',
        project_id: 7,
      }),
    )
    expect(view.find('li form').exists()).toBe(false)
    expect(service.routes()).toHaveLength(3)
  })

  it('sends a changed amount as a number and leaves out emptied or cleared optional fields', async () => {
    useProjectsStore().items = [{ id: 7, name: 'Acme' }]
    const service = stubService({ 'GET /expenses': listed, 'PATCH /expenses/1': {} })
    const view = mountView()
    await flushPromises()
    await iconButton(view, 'pencil').trigger('click')
    await view.find('#expense-amount-1').setValue('200,5')
    await view.find('#expense-vat-1').setValue('')
    const [category, project] = view.findAll('li form select')
    await choose(category!, 'Kategori')
    await choose(project!, 'Projekt (valfritt)')
    await view.find('li form input[type="date"]').setValue('')
    await view.find('li form').trigger('submit')
    await flushPromises()
    expect(JSON.stringify(service.last('PATCH /expenses/1')!.body)).toBe(
      JSON.stringify({ description: 'Tåg', amount: 200.5, is_billable: false, date: '' }),
    )
  })

  // The stored VAT of 11.34 is never cleared by a text that reads as no number.
  it.each([
    { field: '#expense-vat-1', text: '1e400' },
    { field: '#expense-vat-1', text: '1.234' },
    { field: '#expense-amount-1', text: 'Infinity' },
    { field: '#expense-amount-1', text: '12,345' },
    { field: '#expense-vat-1', text: 'abc' },
  ])(
    'sends nothing from the edit while $field reads $text as no number',
    async ({ field, text }) => {
      const service = stubService({ 'GET /expenses': listed, 'PATCH /expenses/1': {} })
      const view = mountView()
      await flushPromises()
      await iconButton(view, 'pencil').trigger('click')
      await view.find('#expense-amount-1').setValue('1\u00a0234,50')
      await view.find(field).setValue(text)
      const save = view.find('li form button[type="submit"]')
      expect(save.attributes('disabled')).toBeDefined()
      expect(view.findAll('li form .not-a-number')).toHaveLength(1)
      expect(view.find(`${field} + .not-a-number`).exists()).toBe(true)
      await view.find('li form').trigger('submit')
      await flushPromises()
      expect(service.routes()).toHaveLength(1)

      await view.find(field).setValue('246,90')
      await save.trigger('click')
      await flushPromises()
      expect(service.last('PATCH /expenses/1')!.body).toMatchObject(
        field === '#expense-vat-1'
          ? { amount: 1234.5, vat_amount: 246.9 }
          : { amount: 246.9, vat_amount: '11.34' },
      )
    },
  )

  // The form's own checks must not hold back a stored amount with more
  // decimals than a krona amount shows; the service's text goes back as it came.
  it('sends the stored amounts of the edit unchanged, three decimals and all', async () => {
    const service = stubService({
      'GET /expenses': [expense({ amount: '99.999', vat_amount: '24.995' })],
      'PATCH /expenses/1': {},
    })
    const view = mountView()
    await flushPromises()
    await iconButton(view, 'pencil').trigger('click')
    await view.find('li form button[type="submit"]').trigger('click')
    await flushPromises()
    expect(service.last('PATCH /expenses/1')?.body).toMatchObject({
      amount: '99.999',
      vat_amount: '24.995',
    })
  })

  it('holds one edit at a time; cancel sends nothing and a failed save keeps the form', async () => {
    allowConsole('error', 'Failed to update expense: ApiError: Boom')
    const service = stubService({ 'GET /expenses': listed, 'PATCH /expenses/2': failed(422) })
    const view = mountView()
    await flushPromises()
    await iconButton(view, 'pencil', 0).trigger('click')
    await view.find('li form input[type="text"]').setValue('unsaved')
    await iconButton(view, 'pencil', 1).trigger('click')
    expect(view.findAll('li form')).toHaveLength(1)
    expect(view.findAll('li')[0]!.text()).toContain('Tåg')
    expect(view.find<HTMLInputElement>('li form input[type="text"]').element.value).toBe('Lunch')

    await view.find('li form input[type="text"]').setValue('Lunch med kund')
    await view.find('li form').trigger('submit')
    await flushPromises()
    expect(view.find<HTMLInputElement>('li form input[type="text"]').element.value).toBe(
      'Lunch med kund',
    )
    await button(view, 'Avbryt').trigger('click')
    expect(view.find('li form').exists()).toBe(false)
    expect(service.routes()).toEqual([expect.any(String), 'PATCH /expenses/2'])
  })
})

describe('deleting', () => {
  it.each([
    { ok: false, routes: ['GET'] },
    { ok: true, routes: ['GET', 'DELETE /expenses/3', 'GET'] },
  ])('asks with the description and deletes only after OK ($ok)', async ({ ok, routes }) => {
    const confirm = answerConfirm(ok)
    const service = stubService({
      'GET /expenses': [expense({ id: 3, description: 'Lunch' })],
      'DELETE /expenses/3': undefined,
    })
    const view = mountView()
    await flushPromises()
    await iconButton(view, 'trash-2').trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledWith('Ta bort "Lunch"?')
    expect(service.routes().map((r) => (r.startsWith('GET') ? 'GET' : r))).toEqual(routes)
  })

  it('keeps the row and does not reload when the delete fails', async () => {
    allowConsole('error', 'Failed to delete expense: ApiError: Boom')
    answerConfirm(true)
    const service = stubService({
      'GET /expenses': [expense({ id: 3 })],
      'DELETE /expenses/3': failed(),
    })
    const view = mountView()
    await flushPromises()
    await iconButton(view, 'trash-2').trigger('click')
    await flushPromises()
    expect(service.routes()).toHaveLength(2)
    expect(view.findAll('li')).toHaveLength(1)
  })
})
