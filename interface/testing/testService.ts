import { vi } from 'vitest'
import { setApiUrl, setToken } from '../service/client'

// A service on a loopback address is fetched by the web view itself, so the
// views' requests can be answered by a stub of fetch.
const api = 'http://127.0.0.1:8787/api'

/** A JSON answer (status 200), a Response as it is, or one still to come. */
export type Answer = unknown

export interface SentRequest {
  route: string
  body?: unknown
}

/**
 * Answers each request by its method and path with query ("GET /tasks?completed=false");
 * a route nobody set answers 500. Every request is recorded with its parsed body.
 */
export function stubService(routes: Record<string, Answer> = {}) {
  setApiUrl(api)
  setToken('tok-1')
  const sent: SentRequest[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const route = `${init.method} ${url.slice(api.length)}`
      sent.push(
        init.body === undefined ? { route } : { route, body: JSON.parse(String(init.body)) },
      )
      const answer: unknown = await (route in routes
        ? routes[route]
        : Response.json({ message: `No route ${route}` }, { status: 500 }))
      if (answer instanceof Response) return answer.clone()
      return answer === undefined ? new Response(null, { status: 204 }) : Response.json(answer)
    }),
  )
  return {
    routes,
    sent,
    /** The routes asked for so far, in order. */
    requests: () => sent.map((s) => s.route),
    clear: () => sent.splice(0),
  }
}

export const failure = (status = 500, message = 'Server Error') =>
  Response.json({ message }, { status })

/** An answer that waits until `release` is called. */
export function heldAnswer(answer: Answer) {
  let release!: () => void
  const promise = new Promise<Answer>((resolve) => (release = () => resolve(answer)))
  return { promise, release }
}
