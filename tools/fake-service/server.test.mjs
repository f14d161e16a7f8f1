import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, test } from 'node:test'
import { DEMO_EMAIL, DEMO_PASSWORD, startFakeService } from './server.mjs'
import { utcDate } from './seed.mjs'

let service
before(async () => {
  service = await startFakeService({ port: 0 })
})
after(() => service.close())
beforeEach(() => service.reset())

async function call(method, path, { token, body, headers = {} } = {}) {
  const init = { method, headers: { Accept: 'application/json', ...headers } }
  if (token) init.headers.Authorization = `Bearer ${token}`
  if (body instanceof FormData) init.body = body
  else if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json'
    init.body = JSON.stringify(body)
  }
  const res = await fetch(service.url + path, init)
  const text = await res.text()
  return { status: res.status, headers: res.headers, body: text ? JSON.parse(text) : undefined }
}

async function signIn() {
  const res = await call('POST', '/api/login', {
    body: { email: DEMO_EMAIL, password: DEMO_PASSWORD, device_name: 'Tallyra Desktop' },
  })
  assert.equal(res.status, 200)
  return res.body.token
}

describe('sign-in', () => {
  test('a wrong password is refused with the service message and errors', async () => {
    const res = await call('POST', '/api/login', {
      body: { email: DEMO_EMAIL, password: 'wrong', device_name: 'Tallyra Desktop' },
    })
    assert.equal(res.status, 422)
    assert.equal(res.body.message, 'The provided credentials are incorrect.')
    assert.deepEqual(res.body.errors, { email: ['The provided credentials are incorrect.'] })
  })

  test('the token opens /user until logout', async () => {
    service.state.user.timer_round_to_minutes = 5
    const token = await signIn()
    const user = await call('GET', '/api/user', { token })
    assert.equal(user.status, 200)
    assert.equal(user.body.timer_round_to_minutes, 5)
    assert.equal(typeof user.body.default_mileage_rate, 'number')

    assert.equal((await call('POST', '/api/logout', { token })).status, 204)
    assert.equal((await call('GET', '/api/user', { token })).status, 401)
  })

  test('every API route but /login asks for a valid token', async () => {
    for (const [method, path, token] of [
      ['GET', '/api/user', undefined],
      ['GET', '/api/projects', 'not-a-token'],
      ['GET', '/api/time-logs?from=2024-01-01', undefined],
      ['POST', '/api/expenses', undefined],
      ['DELETE', '/api/tasks/1', undefined],
      ['POST', '/api/logout', undefined],
    ]) {
      const res = await call(method, path, { token, body: method === 'POST' ? {} : undefined })
      assert.equal(res.status, 401, `${method} ${path}`)
      assert.deepEqual(res.body, { message: 'Unauthenticated.' })
    }
  })
})

describe('records', () => {
  test('a created time entry is listed in its date window with its project', async () => {
    const token = await signIn()
    const today = utcDate()
    const created = await call('POST', '/api/time-logs', {
      token,
      body: {
        project_id: 1,
        date: today,
        minutes: 15,
        end_time: '17:05',
        is_billable: true,
        description: 'Test',
      },
    })
    assert.equal(created.status, 201)

    const todays = await call('GET', `/api/time-logs?from=${today}&to=${today}`, { token })
    assert.ok(Array.isArray(todays.body))
    const row = todays.body.find((r) => r.id === created.body.id)
    assert.deepEqual(
      { minutes: row.minutes, description: row.description, project: row.project },
      { minutes: 15, description: 'Test', project: { id: 1, name: 'Webbplats' } },
    )
    assert.ok(todays.body.every((r) => r.date === today))

    assert.equal((await call('DELETE', `/api/time-logs/${row.id}`, { token })).status, 204)
    assert.equal((await call('DELETE', `/api/time-logs/${row.id}`, { token })).status, 404)
  })

  test('invalid bodies answer 422 naming the fields', async () => {
    const token = await signIn()
    for (const [path, body, fields] of [
      ['/api/time-logs', { date: 'today', minutes: 1.5 }, ['date', 'minutes', 'project_id']],
      ['/api/tasks', { title: '  ', project_id: 999 }, ['project_id', 'title']],
      [
        '/api/expenses',
        { date: '2024-02-30', description: 'x', amount: '12,50' },
        ['amount', 'date'],
      ],
      [
        '/api/mileage-logs',
        {
          date: '2024-01-01',
          from_location: 'A',
          to_location: 'B',
          distance_km: '',
          rate_per_km: 2,
        },
        ['distance_km'],
      ],
    ]) {
      const res = await call('POST', path, { token, body })
      assert.equal(res.status, 422, path)
      assert.equal(typeof res.body.message, 'string')
      assert.deepEqual(Object.keys(res.body.errors).sort(), fields, path)
    }
    // An edit that empties a required field is refused as well.
    const edit = await call('PATCH', '/api/expenses/2', { token, body: { amount: '' } })
    assert.deepEqual(Object.keys(edit.body.errors), ['amount'])
  })

  test('tasks: completed=false leaves completed ones out; toggle and a null project', async () => {
    const token = await signIn()
    const open = await call('GET', '/api/tasks?completed=false', { token })
    const all = await call('GET', '/api/tasks?completed=true', { token })
    assert.ok(open.body.every((t) => !t.is_completed))
    assert.ok(all.body.length > open.body.length)

    const toggled = await call('PATCH', '/api/tasks/1/toggle', { token })
    assert.equal(toggled.body.is_completed, true)
    const edited = await call('PATCH', '/api/tasks/1', {
      token,
      body: { title: 'Ny', project_id: null },
    })
    assert.deepEqual([edited.body.project_id, edited.body.project], [null, null])
  })

  test('a receipt uploads as multipart, is served under /storage/ and can be removed', async () => {
    const token = await signIn()
    const form = new FormData()
    form.append(
      'receipt',
      new Blob(['%PDF-1.4 test'], { type: 'application/pdf' }),
      'kvitto mars.pdf',
    )
    const upload = await call('POST', '/api/expenses/2/receipt', { token, body: form })
    assert.equal(upload.status, 200)
    assert.equal(upload.body.receipt_path, 'receipts/2-kvitto_mars.pdf')

    const file = await fetch(`${service.url}/storage/${upload.body.receipt_path}`)
    assert.equal(file.headers.get('content-type'), 'application/pdf')
    assert.equal(await file.text(), '%PDF-1.4 test')

    assert.equal((await call('DELETE', '/api/expenses/2/receipt', { token })).status, 204)
    const listed = await call('GET', '/api/expenses', { token })
    assert.equal(listed.body.find((e) => e.id === 2).receipt_path, null)
    assert.equal((await fetch(`${service.url}/storage/${upload.body.receipt_path}`)).status, 404)
  })
})

describe('CORS', () => {
  test('a preflight from an allowed origin is answered with that origin', async () => {
    for (const [origin, allowed] of [
      ['app://localhost', true],
      ['http://localhost:4173', true],
      ['http://127.0.0.1:5173', true],
      ['https://evil.example', false],
    ]) {
      const res = await fetch(`${service.url}/api/time-logs`, {
        method: 'OPTIONS',
        headers: {
          Origin: origin,
          'Access-Control-Request-Method': 'POST',
          'Access-Control-Request-Headers': 'authorization,content-type',
        },
      })
      assert.equal(res.status, 204)
      assert.equal(res.headers.get('access-control-allow-origin'), allowed ? origin : null, origin)
      if (allowed) assert.match(res.headers.get('access-control-allow-headers'), /Authorization/)
    }
  })
})

describe('test controls', () => {
  test('failNext answers the next matching request once, then the API answers again', async () => {
    const token = await signIn()
    service.failNext({
      status: 500,
      body: '<html>down</html>',
      method: 'GET',
      path: '/api/projects',
    })
    assert.equal((await call('GET', '/api/user', { token })).status, 200)
    const failed = await fetch(`${service.url}/api/projects`, {
      headers: { Authorization: `Bearer ${token}` },
    })
    assert.equal(failed.status, 500)
    assert.equal(await failed.text(), '<html>down</html>')
    assert.equal((await call('GET', '/api/projects', { token })).status, 200)
  })

  test('a dropped connection fails the request in the transport', async () => {
    service.failNext({ drop: true })
    await assert.rejects(fetch(`${service.url}/api/user`))
  })

  test('the HTTP controls record requests, set user fields, fail and reset', async () => {
    const token = await signIn()
    await call('POST', '/__control/user', { body: { default_mileage_rate: 0 } })
    assert.equal((await call('GET', '/api/user', { token })).body.default_mileage_rate, 0)

    await call('POST', '/__control/fail-next', { body: { status: 422, body: { message: 'Nej' } } })
    const failed = await call('POST', '/api/tasks', { token, body: { title: 'T', project_id: 1 } })
    assert.deepEqual([failed.status, failed.body], [422, { message: 'Nej' }])

    const recorded = (await call('GET', '/__control/requests')).body
    assert.deepEqual(
      recorded.map((r) => `${r.method} ${r.path}`),
      ['POST /api/login', 'GET /api/user', 'POST /api/tasks'],
    )
    assert.deepEqual(recorded[2].body, { title: 'T', project_id: 1 })
    assert.equal(recorded[1].headers.authorization, `Bearer ${token}`)

    assert.equal((await call('POST', '/__control/reset')).status, 204)
    assert.deepEqual((await call('GET', '/__control/requests')).body, [])
    assert.equal((await call('GET', '/api/user', { token })).status, 401)
    assert.equal(service.state.user.default_mileage_rate, 25)
  })
})
