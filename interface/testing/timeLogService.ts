import { vi } from 'vitest'
import { setApiUrl, setToken } from '../service/client'

const api = 'http://127.0.0.1:8787/api'

/** What becomes of a booking sent to the service. */
export type BookingFate =
  /** Stored and answered. */
  | 'answered'
  /** Stored, but the answer is lost (a proxy's 502 after the service stored it). */
  | 'storedUnanswered'
  /** Never reached the service. */
  | 'lost'
  /** Refused by the service: nothing stored. */
  | 'refused'
  /** Answer lost now; stored only when the test calls `land()`. */
  | 'late'

export interface StoredLog {
  id: number
  project_id: number
  date: string
  minutes: number
  end_time: string | null
  start_time: string | null
  is_billable: boolean
  description: string | null
  /** The number of the booking that stored it; none for an entry made before. */
  post?: number
  [field: string]: unknown
}

const never = new Promise<never>(() => {})

/**
 * The time-log part of the service in memory, fetched by the web view
 * itself. Bookings meet the fates queued in `fates` (answered when none is
 * queued); lists fail or never answer while `lists` says so. `crash()` ends the page:
 * what it asked for still happens on the service, but no answer reaches the
 * page any more.
 */
export function timeLogService(seed: StoredLog[] = []) {
  setApiUrl(api)
  setToken('tok-1')
  const state = {
    logs: structuredClone(seed),
    nextId: 1000,
    fates: [] as BookingFate[],
    lists: 'answered' as 'answered' | 'failing' | 'silent',
    /** The page dies as the service takes its next booking, before the answer. */
    crashOnBooking: false,
    requests: [] as string[],
    /** Every booking that reached the service, numbered from 1 in `post` of its entry. */
    bookings: [] as { body: Record<string, unknown>; fate: BookingFate }[],
    /** The numbers of the bookings the service stored, whatever became of their entries. */
    stored: new Set<number>(),
  }
  let page = 0
  let late: (() => void)[] = []

  function store(body: Record<string, unknown>, post: number): StoredLog {
    const log: StoredLog = {
      post,
      id: state.nextId++,
      start_time: null,
      end_time: null,
      description: null,
      is_billable: true,
      ...body,
    } as unknown as StoredLog
    state.logs.push(log)
    state.stored.add(post)
    return log
  }

  function answer(path: string, method: string, body: unknown): Response | null {
    const [route, query = ''] = path.split('?')
    if (method === 'GET' && route === '/time-logs') {
      if (state.lists === 'failing') return Response.json({ message: 'Down' }, { status: 503 })
      if (state.lists === 'silent') return null
      const params = new URLSearchParams(query)
      const from = params.get('from') ?? ''
      const to = params.get('to') ?? '9999'
      return Response.json(state.logs.filter((log) => log.date >= from && log.date <= to))
    }
    if (method === 'POST' && route === '/time-logs') {
      const sent = body as Record<string, unknown>
      const fate = state.fates.shift() ?? 'answered'
      const post = state.bookings.push({ body: sent, fate })
      if (state.crashOnBooking) {
        state.crashOnBooking = false
        page++
      }
      switch (fate) {
        case 'answered':
          return Response.json(store(sent, post), { status: 201 })
        case 'storedUnanswered':
          store(sent, post)
          return Response.json({ message: 'Bad Gateway' }, { status: 502 })
        case 'lost':
          return Response.json({ message: 'Bad Gateway' }, { status: 502 })
        case 'refused':
          return Response.json({ message: 'Invalid' }, { status: 422 })
        case 'late':
          late.push(() => store(sent, post))
          return Response.json({ message: 'Gateway Timeout' }, { status: 504 })
      }
    }
    const deleted = /^\/time-logs\/(\d+)$/.exec(route ?? '')
    if (method === 'DELETE' && deleted) {
      const index = state.logs.findIndex((log) => log.id === Number(deleted[1]))
      if (index < 0) return Response.json({ message: 'Not found' }, { status: 404 })
      state.logs.splice(index, 1)
      return new Response(null, { status: 204 })
    }
    return Response.json({ message: `No route ${method} ${path}` }, { status: 500 })
  }

  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const asker = page
      const method = init.method ?? 'GET'
      const path = url.slice(api.length)
      state.requests.push(`${method} ${path}`)
      const body = typeof init.body === 'string' ? (JSON.parse(init.body) as unknown) : undefined
      await Promise.resolve()
      const response = answer(path, method, body)
      return asker === page && response ? response : never
    }),
  )

  return {
    state,
    /** Stores every late booking now. */
    land(): void {
      const landing = late
      late = []
      for (const store of landing) store()
    },
    /** The page dies: answers to what it asked for are lost with it. */
    crash(): void {
      page++
    },
  }
}
