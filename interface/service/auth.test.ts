import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { allowConsole } from '../testing/console'
import { installFakeShell } from '../testing/fakeShell'
import { useAuthStore } from './auth'
import { getToken, setApiUrl, setToken } from './client'

const api = 'http://127.0.0.1:8787/api'
const demoUser = { id: 1, name: 'Demo', timer_round_to_minutes: 15 }

type Answer = () => Response | Promise<Response>

/** Answers each "METHOD /path" from `routes`; records what was asked. */
function stubService(routes: Record<string, Answer>) {
  const asked: string[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string, init: RequestInit) => {
      const route = `${init.method} ${url.slice(api.length)}`
      asked.push(route)
      const answer = routes[route]
      return answer
        ? Promise.resolve().then(answer)
        : Promise.resolve(Response.json({}, { status: 404 }))
    }),
  )
  return asked
}

const fails = (status: number, body: unknown) => () => Response.json(body, { status })
const unreachable = () => Promise.reject(new TypeError('Failed to fetch'))

beforeEach(() => {
  setActivePinia(createPinia())
  setApiUrl(api)
  setToken(null)
})

describe('login', () => {
  it('signs in, keeps the token and the user, and answers true', async () => {
    stubService({ 'POST /login': () => Response.json({ token: 'tok-1', user: demoUser }) })
    const auth = useAuthStore()
    await expect(auth.login('demo@tallyra.test', 'demo1234')).resolves.toBe(true)
    expect(auth.user).toEqual(demoUser)
    expect(auth.isLoggedIn).toBe(true)
    expect(localStorage.getItem('api_token')).toBe('tok-1')
    expect(auth.loading).toBe(false)
    expect(auth.error).toBeNull()
  })

  it('answers true without a token but leaves the user signed out', async () => {
    stubService({ 'POST /login': () => Response.json({ user: demoUser }) })
    const auth = useAuthStore()
    await expect(auth.login('a@b.se', 'x')).resolves.toBe(true)
    expect(auth.user).toEqual(demoUser)
    expect(auth.isLoggedIn).toBe(false)
  })

  it.each([
    { answer: 'no user', body: { token: 'tok-1' } },
    { answer: 'a user that is no record', body: { token: 'tok-1', user: 'demo' } },
  ])('answers true with $answer but leaves the user signed out', async ({ body }) => {
    stubService({ 'POST /login': () => Response.json(body) })
    const auth = useAuthStore()
    await expect(auth.login('a@b.se', 'x')).resolves.toBe(true)
    expect(auth.user).toBeNull()
    expect(auth.isLoggedIn).toBe(false)
  })

  it.each([
    {
      failure: 'an error status with a message',
      answer: fails(422, { message: 'These credentials do not match our records.' }),
      shown: 'These credentials do not match our records.',
    },
    {
      failure: 'an error status without a body',
      answer: () => new Response('', { status: 500 }),
      shown: 'Request failed',
    },
    { failure: 'a network failure', answer: unreachable, shown: 'Failed to fetch' },
  ])('shows $failure as "$shown" and keeps the sign-in state', async ({ answer, shown }) => {
    allowConsole('error', 'Login error:')
    stubService({ 'POST /login': answer })
    const auth = useAuthStore()
    await expect(auth.login('demo@tallyra.test', 'wrong')).resolves.toBe(false)
    expect(auth.error).toBe(shown)
    expect(auth.user).toBeNull()
    expect(getToken()).toBeNull()
    expect(auth.loading).toBe(false)
  })

  it('shows a fixed text when the shell refuses the request', async () => {
    allowConsole('error', /Login error: url not allowed/)
    setApiUrl('https://tallyra.se/api')
    installFakeShell({
      'plugin:http|fetch': () =>
        Promise.reject('url not allowed on the configured scope: https://tallyra.se/api/login'),
    })
    const auth = useAuthStore()
    await expect(auth.login('demo@tallyra.test', 'demo1234')).resolves.toBe(false)
    expect(auth.error).toBe('Login failed. Please try again.')
  })

  it('clears the last error and shows busy while the request is under way', async () => {
    allowConsole('error', 'Login error:')
    let release!: (r: Response) => void
    stubService({ 'POST /login': fails(401, { message: 'Nope' }) })
    const auth = useAuthStore()
    await auth.login('a@b.se', 'x')
    expect(auth.error).toBe('Nope')

    stubService({ 'POST /login': () => new Promise((resolve) => (release = resolve)) })
    const pending = auth.login('a@b.se', 'y')
    expect(auth.loading).toBe(true)
    expect(auth.error).toBeNull()
    await vi.waitFor(() => expect(release).toBeTypeOf('function'))
    release(Response.json({ token: 't', user: demoUser }))
    await pending
    expect(auth.loading).toBe(false)
  })
})

describe('logout', () => {
  it.each([
    { outcome: 'succeeds', answer: () => new Response(null, { status: 204 }) },
    { outcome: 'fails', answer: fails(500, { message: 'Server Error' }) },
  ])('signs out locally when the request $outcome', async ({ outcome, answer }) => {
    stubService({
      'POST /login': () => Response.json({ token: 'tok-1', user: demoUser }),
      'POST /logout': answer,
    })
    const auth = useAuthStore()
    await auth.login('demo@tallyra.test', 'demo1234')
    const done = auth.logout()
    if (outcome === 'fails') await expect(done).rejects.toMatchObject({ status: 500 })
    else await done
    expect(auth.user).toBeNull()
    expect(auth.isLoggedIn).toBe(false)
    expect(localStorage.getItem('api_token')).toBeNull()
    expect(auth.loading).toBe(false)
    expect(auth.error).toBeNull()
  })
})

describe('init', () => {
  it('sends nothing without a stored token', async () => {
    const asked = stubService({})
    const auth = useAuthStore()
    await auth.init()
    expect(asked).toEqual([])
    expect(auth.isLoggedIn).toBe(false)
  })

  it('restores the user with a stored token', async () => {
    setToken('tok-1')
    const asked = stubService({ 'GET /user': () => Response.json(demoUser) })
    const auth = useAuthStore()
    await auth.init()
    expect(asked).toEqual(['GET /user'])
    expect(auth.user).toEqual(demoUser)
    expect(auth.isLoggedIn).toBe(true)
  })

  it.each([
    { failure: 'a rejected token', answer: fails(401, { message: 'Unauthenticated.' }) },
    { failure: 'a server failure', answer: fails(500, { message: 'Server Error' }) },
    { failure: 'an unreachable service', answer: unreachable },
    { failure: 'an answer without a user', answer: () => new Response(null, { status: 204 }) },
    { failure: 'an answer that is no user', answer: () => Response.json([demoUser]) },
  ])('discards the token silently after $failure', async ({ answer }) => {
    setToken('tok-1')
    stubService({ 'GET /user': answer })
    const auth = useAuthStore()
    await auth.init()
    expect(auth.user).toBeNull()
    expect(localStorage.getItem('api_token')).toBeNull()
    expect(auth.error).toBeNull()
    expect(auth.loading).toBe(false)
  })
})
