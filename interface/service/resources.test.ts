import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import { ApiError, RequestTimeoutError, setApiUrl, setToken } from './client'
import {
  expenseCreateBody,
  expenseUpdateBody,
  manualEntryBody,
  mileageCreateBody,
  mileageUpdateBody,
  taskBody,
  timeLogUpdateBody,
  timerEntryBody,
} from './bodies'
import { FakeXhr, installFakeXhr, sendXhrThroughFetch } from '../testing/fakeXhr'
import { authApi, expensesApi, mileageApi, projectsApi, tasksApi, timeLogsApi } from './resources'

const api = 'http://127.0.0.1:8787/api'

interface Sent {
  method: string
  path: string
  headers: Record<string, string>
  body: unknown
}

/** Answers every request with `answer` and records method, path and body. */
function stubService(answer: () => Response = () => Response.json([])) {
  const sent: Sent[] = []
  const fetch = vi.fn((url: string, init: RequestInit) => {
    sent.push({
      method: String(init.method),
      path: url.slice(api.length),
      headers: init.headers as Record<string, string>,
      body: init.body,
    })
    return Promise.resolve(answer())
  })
  vi.stubGlobal('fetch', fetch)
  sendXhrThroughFetch()
  return sent
}

beforeEach(() => {
  setApiUrl(api)
  setToken(null)
})

describe('paths and queries', () => {
  it.each([
    { call: () => projectsApi.list(), request: 'GET /projects' },
    { call: () => projectsApi.get(42), request: 'GET /projects/42' },
    { call: () => authApi.getUser(), request: 'GET /user' },
    { call: () => timeLogsApi.list(), request: 'GET /time-logs' },
    { call: () => timeLogsApi.list({}), request: 'GET /time-logs' },
    {
      call: () => timeLogsApi.list({ from: '2025-03-01', to: '2025-03-08' }),
      request: 'GET /time-logs?from=2025-03-01&to=2025-03-08',
    },
    {
      call: () => timeLogsApi.list({ from: '2025-03-08', to: '2025-03-08', project_id: 0 }),
      request: 'GET /time-logs?from=2025-03-08&to=2025-03-08',
    },
    {
      call: () => timeLogsApi.list({ from: '', to: '2025-03-08', project_id: 9 }),
      request: 'GET /time-logs?to=2025-03-08&project_id=9',
    },
    { call: () => tasksApi.list(), request: 'GET /tasks' },
    { call: () => tasksApi.list({ completed: false }), request: 'GET /tasks?completed=false' },
    {
      call: () => tasksApi.list({ completed: true, project_id: 3 }),
      request: 'GET /tasks?completed=true&project_id=3',
    },
    { call: () => tasksApi.list({ project_id: 0 }), request: 'GET /tasks' },
    {
      call: () => expensesApi.list({ from: '2025-02-06', to: '2025-03-08' }),
      request: 'GET /expenses?from=2025-02-06&to=2025-03-08',
    },
    {
      call: () => mileageApi.list({ from: '2025-02-06', to: '2025-03-08' }),
      request: 'GET /mileage-logs?from=2025-02-06&to=2025-03-08',
    },
    { call: () => timeLogsApi.delete(5), request: 'DELETE /time-logs/5' },
    { call: () => tasksApi.delete(6), request: 'DELETE /tasks/6' },
    { call: () => expensesApi.delete(7), request: 'DELETE /expenses/7' },
    { call: () => expensesApi.deleteReceipt(7), request: 'DELETE /expenses/7/receipt' },
    { call: () => mileageApi.delete(8), request: 'DELETE /mileage-logs/8' },
  ])('$request', async ({ call, request }) => {
    const sent = stubService()
    await call()
    expect(sent.map((s) => `${s.method} ${s.path}`)).toEqual([request])
    expect(sent[0]!.body).toBeUndefined()
  })

  it('toggles a task without a body or content type', async () => {
    const sent = stubService()
    await tasksApi.toggle(12)
    expect(sent).toEqual([
      {
        method: 'PATCH',
        path: '/tasks/12/toggle',
        headers: { Accept: 'application/json' },
        body: undefined,
      },
    ])
  })

  it.each([
    {
      call: () =>
        timeLogsApi.create({ project_id: 1, date: '2025-03-08', minutes: 5, is_billable: true }),
      request: 'POST /time-logs',
    },
    { call: () => timeLogsApi.update(3, { minutes: 20 }), request: 'PATCH /time-logs/3' },
    { call: () => timeLogsApi.stop(3, '17:05'), request: 'POST /time-logs/3/stop' },
    { call: () => tasksApi.create({ title: 'T', project_id: 1 }), request: 'POST /tasks' },
    { call: () => tasksApi.update(4, { title: 'T', project_id: null }), request: 'PATCH /tasks/4' },
    {
      call: () =>
        expensesApi.update(5, {
          date: '2025-03-08',
          description: 'd',
          amount: 1,
          is_billable: true,
        }),
      request: 'PATCH /expenses/5',
    },
    {
      call: () =>
        mileageApi.create({
          date: '2025-03-08',
          from_location: 'A',
          to_location: 'B',
          distance_km: 1,
          is_round_trip: false,
          is_billable: true,
          rate_per_km: 2.5,
        }),
      request: 'POST /mileage-logs',
    },
    {
      call: () =>
        mileageApi.update(6, {
          date: '2025-03-08',
          from_location: 'A',
          to_location: 'B',
          distance_km: 1,
          is_round_trip: false,
          is_billable: true,
          rate_per_km: 2.5,
        }),
      request: 'PATCH /mileage-logs/6',
    },
  ])('$request passes its body through as JSON', async ({ call, request }) => {
    const sent = stubService(() => Response.json({}))
    await call()
    expect(`${sent[0]!.method} ${sent[0]!.path}`).toBe(request)
    expect(sent[0]!.headers['Content-Type']).toBe('application/json')
    expect(typeof sent[0]!.body).toBe('string')
  })

  it('sends the stop body with the end time', async () => {
    const sent = stubService(() => Response.json({}))
    await timeLogsApi.stop(3, '17:05')
    expect(sent[0]!.body).toBe('{"end_time":"17:05"}')
  })

  it('answers the created expense', async () => {
    stubService(() => Response.json({ id: 77, description: 'Tåg' }, { status: 201 }))
    const created = await expensesApi.create(
      expenseCreateBody({ date: '2025-03-08', description: 'Tåg', amount: 120, is_billable: true }),
    )
    expect(created.id).toBe(77)
  })
})

describe('bodies', () => {
  const expense = { date: '2025-03-08', description: 'x', amount: 1, is_billable: true }
  it.each([
    {
      name: 'timer entry with a start clock',
      body: timerEntryBody({
        project_id: 4,
        date: '2025-03-08',
        minutes: 30,
        end_time: '17:05',
        is_billable: false,
        description: 'Möte',
        start_time: '16:35',
      }),
      json: '{"project_id":4,"date":"2025-03-08","minutes":30,"end_time":"17:05","is_billable":false,"description":"Möte","start_time":"16:35"}',
    },
    {
      name: 'timer entry without a start clock',
      body: timerEntryBody({
        project_id: 4,
        date: '2025-03-08',
        minutes: 1,
        end_time: '00:01',
        is_billable: true,
        description: 'x',
        start_time: null,
      }),
      json: '{"project_id":4,"date":"2025-03-08","minutes":1,"end_time":"00:01","is_billable":true,"description":"x"}',
    },
    {
      name: 'manual entry with a description',
      body: manualEntryBody({
        project_id: 2,
        date: '2025-03-07',
        minutes: 90,
        description: ' kod ',
        is_billable: true,
      }),
      json: '{"project_id":2,"date":"2025-03-07","minutes":90,"description":" kod ","is_billable":true}',
    },
    {
      name: 'manual entry without a description',
      body: manualEntryBody({
        project_id: 2,
        date: '2025-03-07',
        minutes: 90,
        description: '',
        is_billable: false,
      }),
      json: '{"project_id":2,"date":"2025-03-07","minutes":90,"is_billable":false}',
    },
    {
      name: 'time entry edit that empties the description',
      body: timeLogUpdateBody({ minutes: 45, description: '' }),
      json: '{"minutes":45}',
    },
    {
      name: 'new task with a due date',
      body: taskBody({ title: 'Faktura', project_id: 3, due_date: '2025-03-31' }),
      json: '{"title":"Faktura","project_id":3,"due_date":"2025-03-31"}',
    },
    {
      name: 'task edit to no project and no date',
      body: taskBody({ title: 'Faktura', project_id: null, due_date: '' }),
      json: '{"title":"Faktura","project_id":null}',
    },
    {
      name: 'expense created without project, VAT 0, not billable',
      body: expenseCreateBody({
        project_id: null,
        date: '2025-03-08',
        description: 'Lunch',
        amount: 95.5,
        vat_amount: 0,
        category: 'food',
        is_billable: false,
      }),
      json: '{"date":"2025-03-08","description":"Lunch","amount":95.5,"category":"food","is_billable":false}',
    },
    {
      name: 'expense created with everything',
      body: expenseCreateBody({
        project_id: 1,
        date: '2025-03-08',
        description: 'Skärm',
        amount: 2000,
        vat_amount: 400,
        category: 'equipment',
        is_billable: true,
      }),
      json: '{"project_id":1,"date":"2025-03-08","description":"Skärm","amount":2000,"vat_amount":400,"category":"equipment","is_billable":true}',
    },
    {
      name: 'expense edit keeps the record amount and drops empty choices',
      body: expenseUpdateBody({
        project_id: null,
        date: '2025-03-01',
        description: 'Tåg',
        amount: '120.00',
        vat_amount: '',
        category: null,
        is_billable: true,
      }),
      json: '{"description":"Tåg","amount":"120.00","is_billable":true,"date":"2025-03-01"}',
    },
    {
      name: 'expense edit with project, text VAT and category',
      body: expenseUpdateBody({
        project_id: 2,
        date: '2025-03-01',
        description: 'Tåg',
        amount: 120,
        vat_amount: '0.00',
        category: 'travel',
        is_billable: false,
      }),
      json: '{"description":"Tåg","amount":120,"vat_amount":"0.00","category":"travel","is_billable":false,"date":"2025-03-01","project_id":2}',
    },
    {
      name: 'trip created without project or purpose',
      body: mileageCreateBody({
        project_id: 0,
        date: '2025-03-08',
        from_location: 'Lund',
        to_location: 'Malmö',
        distance_km: 22,
        purpose: '',
        is_round_trip: false,
        is_billable: true,
        rate_per_km: 2.5,
      }),
      json: '{"date":"2025-03-08","from_location":"Lund","to_location":"Malmö","distance_km":22,"is_round_trip":false,"is_billable":true,"rate_per_km":2.5}',
    },
    {
      name: 'trip edit with everything, emptied distance sent as text',
      body: mileageUpdateBody({
        project_id: 5,
        date: '2025-03-02',
        from_location: 'Lund',
        to_location: 'Malmö',
        distance_km: '',
        purpose: 'Kundbesök',
        is_round_trip: true,
        is_billable: false,
        rate_per_km: 2.5,
      }),
      json: '{"from_location":"Lund","to_location":"Malmö","distance_km":"","purpose":"Kundbesök","is_round_trip":true,"is_billable":false,"rate_per_km":2.5,"date":"2025-03-02","project_id":5}',
    },
  ])('$name', ({ body, json }) => {
    expect(JSON.stringify(body)).toBe(json)
  })

  // JSON would write each as null: a stored VAT or rate would be cleared.
  it.each([
    {
      name: 'an optional VAT of NaN',
      write: () => expenseCreateBody({ ...expense, vat_amount: NaN }),
    },
    {
      name: 'an infinite amount',
      write: () => expenseUpdateBody({ ...expense, amount: Infinity }),
    },
    {
      name: 'an infinite rate',
      write: () =>
        mileageUpdateBody({
          date: '2025-03-08',
          from_location: 'Lund',
          to_location: 'Malmö',
          distance_km: 22,
          is_round_trip: false,
          is_billable: true,
          rate_per_km: -Infinity,
        }),
    },
  ])('writes no body with $name', ({ write }) => {
    expect(write).toThrow(RangeError)
  })
})

describe('authApi', () => {
  it('signs in with the device name and stores the token', async () => {
    const sent = stubService(() => Response.json({ token: 'tok-9', user: { id: 1 } }))
    const answer = await authApi.login('a@b.se', 'hemligt')
    expect(sent[0]!.path).toBe('/login')
    expect(sent[0]!.body).toBe(
      '{"email":"a@b.se","password":"hemligt","device_name":"Tallyra Desktop"}',
    )
    expect(answer).toEqual({ token: 'tok-9', user: { id: 1 } })
    expect(localStorage.getItem('api_token')).toBe('tok-9')
  })

  it('succeeds without storing a token when the answer has none', async () => {
    setToken('old')
    stubService(() => Response.json({ user: { id: 1 } }))
    await expect(authApi.login('a@b.se', 'x')).resolves.toEqual({ user: { id: 1 } })
    expect(localStorage.getItem('api_token')).toBeNull()
  })

  it('keeps the old token when the sign-in fails', async () => {
    setToken('old')
    stubService(() => Response.json({ message: 'Fel lösenord' }, { status: 422 }))
    await expect(authApi.login('a@b.se', 'x')).rejects.toMatchObject({ message: 'Fel lösenord' })
    expect(localStorage.getItem('api_token')).toBe('old')
  })

  it.each([
    { outcome: 'succeeds', answer: () => new Response(null, { status: 204 }) },
    { outcome: 'fails', answer: () => Response.json({ message: 'Server' }, { status: 500 }) },
  ])('logout removes the token when the request $outcome', async ({ outcome, answer }) => {
    setToken('tok')
    const sent = stubService(answer)
    const result = authApi.logout()
    if (outcome === 'fails') await expect(result).rejects.toBeInstanceOf(ApiError)
    else await expect(result).resolves.toBeUndefined()
    expect(sent[0]).toMatchObject({ method: 'POST', path: '/logout', body: undefined })
    expect(sent[0]!.headers.Authorization).toBe('Bearer tok')
    expect(localStorage.getItem('api_token')).toBeNull()
  })
})

describe('uploadReceipt', () => {
  const file = () => new File(['%PDF-1.7'], 'kvitto.pdf', { type: 'application/pdf' })

  it('posts one multipart part through the web view even to the service itself', async () => {
    setApiUrl('https://tallyra.se/api')
    setToken('tok')
    const requests = installFakeXhr((xhr) => xhr.finish(200, '{"receipt_path":"receipts/1.pdf"}'))
    await expect(expensesApi.uploadReceipt(1, file())).resolves.toEqual({
      receipt_path: 'receipts/1.pdf',
    })
    const [xhr] = requests
    expect([xhr!.method, xhr!.url]).toEqual(['POST', 'https://tallyra.se/api/expenses/1/receipt'])
    expect(xhr!.headers).toEqual({ Authorization: 'Bearer tok', Accept: 'application/json' })
    const form = xhr!.body as FormData
    expect([...form.keys()]).toEqual(['receipt'])
    expect((form.get('receipt') as File).name).toBe('kvitto.pdf')
  })

  it.each([413, 422, 500])('fails with "Failed to upload receipt" on %i', async (status) => {
    installFakeXhr((xhr) => xhr.finish(status, '<html>not read</html>'))
    await expect(expensesApi.uploadReceipt(1, file())).rejects.toThrow(
      new Error('Failed to upload receipt'),
    )
  })

  it('fails with a network error when the service cannot be reached', async () => {
    installFakeXhr((xhr) => xhr.fail())
    await expect(expensesApi.uploadReceipt(1, file())).rejects.toThrow(new TypeError('Load failed'))
  })

  describe('time limit', () => {
    beforeEach(() => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
      onTestFinished(() => {
        vi.useRealTimers()
      })
    })

    /** Starts an upload and answers its request and how it failed by now, or 'pending'. */
    function startUpload() {
      const requests = installFakeXhr()
      let outcome: unknown = 'pending'
      const upload = expensesApi.uploadReceipt(1, file())
      upload.catch((failure: unknown) => (outcome = failure))
      return { upload, xhr: requests[0]!, outcome: () => outcome }
    }

    const halfMinute = 30_000

    it('finishes an upload and its answer that keep moving for minutes', async () => {
      const { upload, xhr, outcome } = startUpload()
      for (let piece = 0; piece < 10; piece++) {
        await vi.advanceTimersByTimeAsync(halfMinute)
        xhr.sendPiece()
      }
      await vi.advanceTimersByTimeAsync(halfMinute)
      xhr.answerHead(201)
      for (const text of ['{"receipt_path":', '"receipts/1.pdf"}']) {
        await vi.advanceTimersByTimeAsync(halfMinute)
        xhr.receive(text)
      }
      await vi.advanceTimersByTimeAsync(halfMinute)
      xhr.finish()
      expect(outcome()).toBe('pending')
      await expect(upload).resolves.toEqual({ receipt_path: 'receipts/1.pdf' })
      expect(xhr.aborted).toBe(false)
    })

    const move = {
      sent: (xhr: FakeXhr) => xhr.sendPiece(),
      head: (xhr: FakeXhr) => xhr.answerHead(200),
      received: (xhr: FakeXhr) => xhr.receive('{'),
    }

    it.each<{ what: string; moves: (keyof typeof move)[] }>([
      { what: 'before anything moved', moves: [] },
      { what: 'after pieces of the upload', moves: ['sent', 'sent', 'sent'] },
      { what: 'after the head', moves: ['sent', 'head'] },
      { what: 'after a piece of the answer', moves: ['sent', 'head', 'received'] },
    ])('gives up 60 s into a silence $what, and aborts', async ({ moves }) => {
      const { xhr, outcome } = startUpload()
      for (const name of moves) {
        await vi.advanceTimersByTimeAsync(halfMinute)
        move[name](xhr)
      }
      await vi.advanceTimersByTimeAsync(59_999)
      expect(outcome()).toBe('pending')
      expect(xhr.aborted).toBe(false)
      await vi.advanceTimersByTimeAsync(1)
      expect(outcome()).toBeInstanceOf(RequestTimeoutError)
      expect(xhr.aborted).toBe(true)
    })
  })
})

describe('answers that are not what the records say', () => {
  const odd = [null, 5, 'x', [], { name: 'no id' }, { id: 1.5 }, { id: 'abc' }, { id: null }]

  it.each([
    { list: () => projectsApi.list(), extra: { name: 'P' } },
    { list: () => timeLogsApi.list(), extra: { minutes: 30 } },
    { list: () => tasksApi.list(), extra: { title: 'T' } },
    { list: () => expensesApi.list(), extra: { amount: '12.50' } },
    { list: () => mileageApi.list(), extra: { distance_km: 3 } },
  ])('a list keeps only records with an id: $extra', async ({ list, extra }) => {
    stubService(() => Response.json([...odd, { id: 3, ...extra }, { id: '4', ...extra }]))
    expect(await list()).toEqual([
      { id: 3, ...extra },
      { id: 4, ...extra },
    ])
  })

  it('fails when a list answer is no list', async () => {
    stubService(() => Response.json({ data: [] }))
    await expect(timeLogsApi.list()).rejects.toThrow('The service answered no list')
  })

  it.each([
    {
      list: () => timeLogsApi.list(),
      record: { id: 1, minutes: '90', date: '2025-03-08' },
      read: { id: 1, minutes: 90, date: '2025-03-08' },
    },
    {
      list: () => tasksApi.list(),
      record: { id: 1, project_id: '7', title: '12' },
      read: { id: 1, project_id: 7, title: '12' },
    },
    {
      list: () => mileageApi.list(),
      record: { id: 1, distance_km: ' 12.5 ', rate_per_km: '2.50', project_id: null },
      read: { id: 1, distance_km: 12.5, rate_per_km: 2.5, project_id: null },
    },
    {
      // An expense's amounts go back unchanged in an edit: they stay as sent.
      list: () => expensesApi.list(),
      record: { id: 1, amount: '12.50', vat_amount: '2.50', project_id: '3' },
      read: { id: 1, amount: '12.50', vat_amount: '2.50', project_id: 3 },
    },
    {
      // Text that is no decimal number stays as it came.
      list: () => timeLogsApi.list(),
      record: { id: 1, minutes: '1t 30m' },
      read: { id: 1, minutes: '1t 30m' },
    },
  ])('reads numbers sent as decimal text: $record', async ({ list, record, read }) => {
    stubService(() => Response.json([record]))
    expect(await list()).toEqual([read])
  })

  it('reads the user’s numbers sent as decimal text', async () => {
    stubService(() => Response.json({ timer_round_to_minutes: '15', default_mileage_rate: '30.5' }))
    expect(await authApi.getUser()).toEqual({
      timer_round_to_minutes: 15,
      default_mileage_rate: 30.5,
    })
  })

  // 2^53 + 2: a JSON parser reads 2^53 + 1 as this very number, so no
  // request may go out for it.
  const rounded = 2 ** 53 + 2
  it.each([
    { name: 'time log update', call: () => timeLogsApi.update(rounded, { minutes: 5 }) },
    { name: 'time log delete', call: () => timeLogsApi.delete(rounded) },
    { name: 'task toggle', call: () => tasksApi.toggle(rounded) },
    { name: 'task delete', call: () => tasksApi.delete(rounded) },
    { name: 'expense receipt', call: () => expensesApi.deleteReceipt(rounded) },
    {
      name: 'receipt upload',
      call: () => expensesApi.uploadReceipt(rounded, new File(['x'], 'kvitto.pdf')),
    },
    { name: 'mileage delete', call: () => mileageApi.delete(-rounded) },
    {
      name: 'a body naming the project',
      call: () =>
        timeLogsApi.create({
          project_id: rounded,
          date: '2025-03-08',
          minutes: 5,
          is_billable: true,
        }),
    },
    { name: 'a query naming the project', call: () => tasksApi.list({ project_id: rounded }) },
  ])('refuses an id beyond exact integers: $name', async ({ call }) => {
    const sent = stubService()
    await expect(call()).rejects.toThrow(
      'An id from the service is too large to be used exactly; the request was not sent',
    )
    expect(sent).toEqual([])
  })

  it('keeps a record whose id is too large to carry exactly, so that it is shown', async () => {
    stubService(() => new Response('[{"id": 9007199254740993, "minutes": 5}]'))
    expect(await timeLogsApi.list()).toEqual([{ id: 2 ** 53, minutes: 5 }])
  })
})
