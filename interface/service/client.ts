import { fetch as shellFetch, openUrl } from '../shell'

/** The service's API base URL, fixed when the page is built. */
export const defaultApiUrl: string = __TALLYRA_API_BASE_URL__

/** The service's web site: the built-in API base URL without its first "/api". */
export const webBaseUrl: string = defaultApiUrl.replace('/api', '')

/** The web site behind any API base URL: a trailing "/api" is dropped. */
export function webBaseUrlOf(apiUrl: string): string {
  return apiUrl.endsWith('/api') ? apiUrl.slice(0, -'/api'.length) : apiUrl
}

const apiUrlKey = 'api_url'
const tokenKey = 'api_token'

export interface ApiConfig {
  baseUrl: string
  token: string | null
}

/** The settings that the web view kept from the last run. */
export function readStoredApiConfig(): ApiConfig {
  return {
    baseUrl: localStorage.getItem(apiUrlKey) || defaultApiUrl,
    token: localStorage.getItem(tokenKey),
  }
}

// One record for the whole page, read when the page script loads.
export const apiConfig: ApiConfig = readStoredApiConfig()

/** Development addresses are fetched by the web view itself. */
export function isLocalUrl(url: string): boolean {
  return url.includes('localhost') || url.includes('127.0.0.1') || url.includes('.test')
}

export function setApiUrl(url: string): void {
  apiConfig.baseUrl = url
  localStorage.setItem(apiUrlKey, url)
}

export function setToken(token: string | null): void {
  apiConfig.token = token
  if (token) localStorage.setItem(tokenKey, token)
  else localStorage.removeItem(tokenKey)
}

export function getToken(): string | null {
  return apiConfig.token
}

export function hasToken(): boolean {
  return typeof apiConfig.token === 'string' && apiConfig.token !== ''
}

/** What a failing response may carry. */
export interface ErrorBody {
  message?: string
  errors?: unknown
}

export class ApiError extends Error {
  override readonly name = 'ApiError'
  readonly status: number
  // Declared only: the member exists only when the error body had one.
  declare readonly errors?: unknown

  constructor(status: number, body: ErrorBody) {
    super(typeof body.message === 'string' && body.message !== '' ? body.message : 'Request failed')
    this.status = status
    if ('errors' in body) this.errors = body.errors
  }
}

export type HttpMethod = 'GET' | 'POST' | 'PATCH' | 'DELETE'

/** A JSON record, or multipart form data sent as it is. */
export type RequestBody = object | FormData

/** Called by a transport whenever bytes of a request or its answer moved. */
export type Moved = () => void

/**
 * Reads the whole body as text, piece by piece as the transport hands it
 * over, telling `moved` of each piece.
 */
async function readText(response: Response, moved: Moved): Promise<string> {
  if (!response.body) return ''
  const reader = response.body.getReader()
  const decoder = new TextDecoder()
  let text = ''
  for (;;) {
    const { done, value } = await reader.read()
    if (done) return text + decoder.decode()
    moved()
    text += decoder.decode(value, { stream: true })
  }
}

async function readErrorBody(response: Response, moved: Moved): Promise<ErrorBody> {
  try {
    const parsed: unknown = JSON.parse(await readText(response, moved))
    if (parsed !== null && typeof parsed === 'object') return parsed as ErrorBody
  } catch {
    // Not JSON: counts as a body without a message.
  }
  return { message: 'Request failed' }
}

/**
 * How long a request may stay silent: once no byte has moved either way for
 * as long, it ends. A limit on the whole exchange would cut a slow upload or
 * answer that keeps moving. The shell's HTTP facility gives up on a
 * connection silent for as long; the web view's own fetch would wait for
 * ever, and a booking with it.
 */
export const requestTimeLimitMs = 60_000

/** The service let a request stand silent for the whole time limit. */
export class RequestTimeoutError extends Error {
  override readonly name = 'TimeoutError'

  constructor() {
    super(`The service did not answer within ${requestTimeLimitMs / 1000} s`)
  }
}

/**
 * Runs `send`, which makes one request and reads its answer, with a signal
 * that aborts once the time limit has passed without a call of `moved`; then
 * fails with RequestTimeoutError. Each call of `moved` starts the limit anew.
 */
export async function withinTimeLimit<T>(
  send: (signal: AbortSignal, moved: Moved) => Promise<T>,
): Promise<T> {
  const limit = new AbortController()
  let timer: ReturnType<typeof setTimeout> | undefined
  let fail!: (reason: RequestTimeoutError) => void
  // The race settles even where a transport does not stop at the abort.
  const timedOut = new Promise<never>((_resolve, reject) => (fail = reject))
  const expire = () => {
    const reason = new RequestTimeoutError()
    limit.abort(reason)
    fail(reason)
  }
  const moved = () => {
    if (limit.signal.aborted) return
    clearTimeout(timer)
    timer = setTimeout(expire, requestTimeLimitMs)
  }
  moved()
  try {
    return await Promise.race([send(limit.signal, moved), timedOut])
  } finally {
    clearTimeout(timer)
  }
}

async function exchange<T>(url: string, init: RequestInit, moved: Moved): Promise<T> {
  const response = isLocalUrl(url) ? await globalThis.fetch(url, init) : await shellFetch(url, init)
  moved()
  if (!response.ok) {
    throw new ApiError(response.status, await readErrorBody(response, moved))
  }
  if (response.status === 204) return undefined as T
  return JSON.parse(await readText(response, moved)) as T
}

/**
 * Sends one request to the service. Resolves with the parsed JSON answer, or
 * with nothing for 204; fails with ApiError for a status outside 200-299,
 * with RequestTimeoutError when nothing of the request or its answer moved
 * for the whole time limit (the request is then cancelled), and otherwise
 * with whatever the transport or the JSON parser failed with.
 */
export async function apiRequest<T = unknown>(
  method: HttpMethod,
  path: string,
  body?: RequestBody,
): Promise<T> {
  const url = apiConfig.baseUrl + path
  const headers: Record<string, string> = { Accept: 'application/json' }
  if (hasToken()) headers.Authorization = `Bearer ${apiConfig.token}`

  let payload: BodyInit | undefined
  if (body instanceof FormData) {
    payload = body
  } else if (body !== undefined) {
    headers['Content-Type'] = 'application/json'
    payload = JSON.stringify(body)
  }

  return withinTimeLimit((signal, moved) => {
    const init: RequestInit = { method, headers, signal }
    if (payload !== undefined) init.body = payload
    return exchange<T>(url, init, moved)
  })
}

/** Opens a page in the default browser. */
export async function openExternal(url: string): Promise<void> {
  await openUrl(url)
}
