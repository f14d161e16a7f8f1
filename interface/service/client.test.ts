import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell } from '../testing/fakeShell'
import {
  ApiError,
  apiConfig,
  apiRequest,
  defaultApiUrl,
  getToken,
  hasToken,
  isLocalUrl,
  openExternal,
  readStoredApiConfig,
  RequestTimeoutError,
  setApiUrl,
  setToken,
  webBaseUrlOf,
} from './client'

const localApi = 'http://127.0.0.1:8787/api'

/** Stubs the web view's fetch with one answer and records what it was asked. */
function stubWebFetch(answer: () => Response | Promise<Response>) {
  const requests: { url: string; init: RequestInit }[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string, init: RequestInit) => {
      requests.push({ url, init })
      return Promise.resolve().then(answer)
    }),
  )
  return requests
}

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })

beforeEach(() => {
  setApiUrl(localApi)
  setToken(null)
})

describe('stored settings', () => {
  it.each([
    { stored: null, baseUrl: defaultApiUrl },
    { stored: '', baseUrl: defaultApiUrl },
    { stored: 'http://localhost:8000/api', baseUrl: 'http://localhost:8000/api' },
  ])('api_url $stored gives base URL $baseUrl', ({ stored, baseUrl }) => {
    localStorage.clear()
    if (stored !== null) localStorage.setItem('api_url', stored)
    expect(readStoredApiConfig()).toEqual({ baseUrl, token: null })
  })

  it('reads a stored token', () => {
    localStorage.setItem('api_token', 'abc')
    expect(readStoredApiConfig().token).toBe('abc')
  })

  it('writes the base URL through to local storage', () => {
    setApiUrl('https://tallyra.se/api')
    expect(apiConfig.baseUrl).toBe('https://tallyra.se/api')
    expect(localStorage.getItem('api_url')).toBe('https://tallyra.se/api')
  })

  it.each([
    { token: 'tok-1', stored: 'tok-1', has: true },
    { token: '', stored: null, has: false },
    { token: null, stored: null, has: false },
  ])('setToken($token) stores $stored', ({ token, stored, has }) => {
    localStorage.setItem('api_token', 'old')
    setToken(token)
    expect(localStorage.getItem('api_token')).toBe(stored)
    expect(getToken()).toBe(token)
    expect(hasToken()).toBe(has)
  })
})

describe('web-site addresses', () => {
  it.each([
    { api: 'https://tallyra.se/api', site: 'https://tallyra.se' },
    { api: 'http://tallyra.test/api', site: 'http://tallyra.test' },
    { api: 'https://api.tallyra.se/api/v2', site: 'https://api.tallyra.se/api/v2' },
    { api: 'https://tallyra.se', site: 'https://tallyra.se' },
  ])('the site of $api is $site', ({ api, site }) => {
    expect(webBaseUrlOf(api)).toBe(site)
  })
})

describe('isLocalUrl', () => {
  it.each([
    { url: 'http://localhost:8000/api', local: true },
    { url: 'http://127.0.0.1:8787/api', local: true },
    { url: 'https://tallyra.test/api', local: true },
    { url: 'https://my.test.example.com/api', local: true },
    { url: 'https://tallyra.se/api', local: false },
  ])('$url is local: $local', ({ url, local }) => {
    expect(isLocalUrl(url)).toBe(local)
  })
})

describe('apiRequest', () => {
  it('sends no Authorization header without a token, and a bearer one with it', async () => {
    const requests = stubWebFetch(() => json(200, []))
    await apiRequest('GET', '/projects')
    setToken('secret-1')
    await apiRequest('GET', '/projects')
    expect(requests.map((r) => r.init.headers)).toEqual([
      { Accept: 'application/json' },
      { Accept: 'application/json', Authorization: 'Bearer secret-1' },
    ])
    expect(requests[0]!.url).toBe(`${localApi}/projects`)
    expect(requests[0]!.init.method).toBe('GET')
    expect(requests[0]!.init).not.toHaveProperty('body')
  })

  it('sends a record as JSON text and form data unchanged', async () => {
    const requests = stubWebFetch(() => json(201, { id: 1 }))
    await apiRequest('POST', '/tasks', { title: 'Ny', project_id: 2 })
    const form = new FormData()
    await apiRequest('POST', '/expenses/1/receipt', form)
    expect(requests[0]!.init.headers).toEqual({
      Accept: 'application/json',
      'Content-Type': 'application/json',
    })
    expect(requests[0]!.init.body).toBe('{"title":"Ny","project_id":2}')
    expect(requests[1]!.init.headers).toEqual({ Accept: 'application/json' })
    expect(requests[1]!.init.body).toBe(form)
  })

  it.each([
    {
      answer: () => json(422, { message: 'The given data was invalid.', errors: { title: ['x'] } }),
      status: 422,
      message: 'The given data was invalid.',
      errors: { title: ['x'] },
    },
    {
      answer: () => new Response('<html>Server Error</html>', { status: 500 }),
      status: 500,
      message: 'Request failed',
    },
    { answer: () => new Response('', { status: 502 }), status: 502, message: 'Request failed' },
    { answer: () => json(401, { message: '' }), status: 401, message: 'Request failed' },
    { answer: () => json(404, null), status: 404, message: 'Request failed' },
    {
      answer: () => json(403, { errors: null }),
      status: 403,
      message: 'Request failed',
      errors: null,
    },
  ])('fails with ApiError $status "$message"', async ({ answer, status, message, ...rest }) => {
    stubWebFetch(answer)
    const error = await apiRequest('GET', '/user').catch((e: unknown) => e)
    expect(error).toBeInstanceOf(ApiError)
    expect(error).toBeInstanceOf(Error)
    expect(error).toMatchObject({ name: 'ApiError', status, message })
    if ('errors' in rest) expect((error as ApiError).errors).toEqual(rest.errors)
    else expect(error).not.toHaveProperty('errors')
  })

  it('answers the parsed body, nothing for 204, and a parse error for an empty 200', async () => {
    stubWebFetch(() => json(200, { id: 3, name: 'Acme' }))
    await expect(apiRequest('GET', '/projects/3')).resolves.toEqual({ id: 3, name: 'Acme' })

    stubWebFetch(() => new Response(null, { status: 204 }))
    await expect(apiRequest('DELETE', '/tasks/3')).resolves.toBeUndefined()

    stubWebFetch(() => new Response('', { status: 200 }))
    await expect(apiRequest('GET', '/user')).rejects.toBeInstanceOf(SyntaxError)
  })

  it('passes a network failure of the web view on unchanged', async () => {
    const failure = new TypeError('Load failed')
    stubWebFetch(() => Promise.reject(failure))
    await expect(apiRequest('GET', '/user')).rejects.toBe(failure)
  })

  it.each([
    { baseUrl: 'http://localhost:8000/api', shell: false },
    { baseUrl: 'https://tallyra.test/api', shell: false },
    { baseUrl: 'http://127.0.0.1:8787/api', shell: false },
    { baseUrl: 'https://tallyra.se/api', shell: true },
  ])('goes through the shell for $baseUrl: $shell', async ({ baseUrl, shell }) => {
    setApiUrl(baseUrl)
    const requests = stubWebFetch(() => json(200, { via: 'web view' }))
    const fake = installFakeShell({
      'plugin:http|fetch': () => 1,
      'plugin:http|fetch_send': () => ({
        status: 200,
        statusText: 'OK',
        url: `${baseUrl}/user`,
        headers: [],
        rid: 2,
      }),
      'plugin:http|fetch_read_body': () => ({ data: btoa('{"via":"shell"}'), done: true }),
    })
    const answer = await apiRequest('GET', '/user')
    expect(answer).toEqual({ via: shell ? 'shell' : 'web view' })
    expect(requests).toHaveLength(shell ? 0 : 1)
    if (shell) {
      const config = fake.calls[0]!.args.clientConfig as Record<string, unknown>
      expect(config).toMatchObject({ method: 'GET', url: `${baseUrl}/user`, data: null })
    }
  })

  it('passes a refusal of the shell on as its text', async () => {
    setApiUrl('https://tallyra.se/api')
    installFakeShell({
      'plugin:http|fetch': () =>
        Promise.reject('url not allowed on the configured scope: https://tallyra.se/api/user'),
    })
    await expect(apiRequest('GET', '/user')).rejects.toBe(
      'url not allowed on the configured scope: https://tallyra.se/api/user',
    )
  })
})

describe('apiRequest time limit', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  const never = () => new Promise<never>(() => {})
  const endlessBody = () => new Response(new ReadableStream({ pull: never }), { status: 200 })

  /** Starts the request and answers how it failed after `ms`, or 'pending'. */
  async function outcomeAfter(request: Promise<unknown>, ms: number) {
    let outcome: unknown = 'pending'
    request.catch((failure: unknown) => (outcome = failure))
    await vi.advanceTimersByTimeAsync(ms)
    return outcome
  }

  it.each([
    { what: 'no answer', answer: never },
    { what: 'an answer whose body never ends', answer: endlessBody },
  ])('gives up on $what from the web view after 60 s and aborts it', async ({ answer }) => {
    const requests = stubWebFetch(answer)
    const request = apiRequest('POST', '/time-logs', { minutes: 1 })
    expect(await outcomeAfter(request, 59_999)).toBe('pending')
    const failure = await outcomeAfter(request, 1)
    expect(failure).toBeInstanceOf(RequestTimeoutError)
    expect(failure).toBeInstanceOf(Error)
    expect(requests[0]!.init.signal!.aborted).toBe(true)
  })

  it.each([
    { what: 'the head', head: false, cancel: 'plugin:http|fetch_cancel', rid: 1 },
    { what: 'the body', head: true, cancel: 'plugin:http|fetch_cancel_body', rid: 2 },
  ])('cancels the shell exchange that never sends $what', async ({ cancel, rid, head }) => {
    setApiUrl('https://tallyra.se/api')
    const shell = installFakeShell({
      'plugin:http|fetch': () => 1,
      'plugin:http|fetch_send': () =>
        head ? { status: 200, statusText: 'OK', url: '', headers: [], rid: 2 } : never(),
      'plugin:http|fetch_read_body': never,
      'plugin:http|fetch_cancel': () => null,
      'plugin:http|fetch_cancel_body': () => null,
    })
    const request = apiRequest('GET', '/user')
    expect(await outcomeAfter(request, 60_000)).toBeInstanceOf(RequestTimeoutError)
    expect(shell.calls.at(-1)).toEqual({ cmd: cancel, args: { rid } })
  })

  // A list of ten numbers in eleven pieces, one every 30 s: 5.5 minutes.
  const pieces = ['[', ...Array.from({ length: 9 }, (_, n) => `${n},`), '9]']
  const pieceEvery = 30_000
  const later = <T>(value: T) =>
    new Promise<T>((resolve) => setTimeout(() => resolve(value), pieceEvery))

  // Each transport's `answer` sends the list a piece every 30 s, falls silent
  // after `silentAfter` pieces, and gives back whether the exchange was called off.
  const slowTransports = [
    {
      name: 'the web view',
      answer(silentAfter: number) {
        let next = 0
        const requests = stubWebFetch(() => {
          const body = new ReadableStream<Uint8Array>({
            async pull(controller) {
              if (next >= silentAfter) return never()
              controller.enqueue(new TextEncoder().encode(await later(pieces[next++]!)))
              if (next === pieces.length) controller.close()
            },
          })
          return new Response(body, { status: 200 })
        })
        return () => requests[0]!.init.signal!.aborted
      },
    },
    {
      name: 'the shell',
      answer(silentAfter: number) {
        setApiUrl('https://tallyra.se/api')
        let next = 0
        const shell = installFakeShell({
          'plugin:http|fetch': () => 1,
          'plugin:http|fetch_send': () => ({
            status: 200,
            statusText: 'OK',
            url: '',
            headers: [],
            rid: 2,
          }),
          'plugin:http|fetch_read_body': () =>
            next >= silentAfter
              ? never()
              : later({ data: btoa(pieces[next]!), done: ++next === pieces.length }),
          'plugin:http|fetch_cancel_body': () => null,
        })
        return () => shell.commands().includes('plugin:http|fetch_cancel_body')
      },
    },
  ]

  it.each(slowTransports)(
    'reads an answer whose pieces keep coming for minutes through $name',
    async ({ answer }) => {
      const cancelled = answer(pieces.length)
      const request = apiRequest('GET', '/time-logs')
      expect(await outcomeAfter(request, pieces.length * pieceEvery)).toBe('pending')
      await expect(request).resolves.toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9])
      expect(cancelled()).toBe(false)
    },
  )

  it.each(slowTransports)(
    'gives up on an answer through $name 60 s after its last piece, and calls it off',
    async ({ answer }) => {
      const cancelled = answer(4)
      const request = apiRequest('GET', '/time-logs')
      expect(await outcomeAfter(request, 4 * pieceEvery + 59_999)).toBe('pending')
      expect(cancelled()).toBe(false)
      expect(await outcomeAfter(request, 1)).toBeInstanceOf(RequestTimeoutError)
      expect(cancelled()).toBe(true)
    },
  )

  it('leaves no timer behind once the answer came', async () => {
    stubWebFetch(() => json(200, {}))
    await apiRequest('GET', '/user')
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('openExternal', () => {
  it('asks the opener to open the URL and passes its failure on', async () => {
    const shell = installFakeShell({ 'plugin:shell|open': () => null })
    await openExternal('https://tallyra.se/customers')
    expect(shell.calls).toEqual([
      { cmd: 'plugin:shell|open', args: { path: 'https://tallyra.se/customers' } },
    ])
    shell.handlers['plugin:shell|open'] = () => Promise.reject('no browser')
    await expect(openExternal('https://tallyra.se/')).rejects.toBe('no browser')
  })
})
