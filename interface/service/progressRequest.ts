import type { Moved } from './client'

export interface ProgressRequest {
  method: string
  url: string
  headers: Record<string, string>
  body: FormData
}

/** The answer, read to its end. */
export interface ProgressAnswer {
  status: number
  text: string
}

/**
 * Sends one request through the web view's XMLHttpRequest, which, unlike its
 * fetch, reports each piece of the body that went out: `moved` hears of every
 * piece sent and received. An abort of `signal` aborts the request and fails
 * with the abort's reason.
 */
export function sendWithProgress(
  request: ProgressRequest,
  signal: AbortSignal,
  moved: Moved,
): Promise<ProgressAnswer> {
  signal.throwIfAborted()
  const xhr = new XMLHttpRequest()
  return new Promise<ProgressAnswer>((resolve, reject) => {
    const abort = () => {
      xhr.abort()
      reject(signal.reason as unknown)
    }
    const settle = () => signal.removeEventListener('abort', abort)
    signal.addEventListener('abort', abort, { once: true })
    xhr.open(request.method, request.url)
    for (const [name, value] of Object.entries(request.headers)) xhr.setRequestHeader(name, value)
    // The head and each piece of the answer change the state; upload
    // listeners must be in place before the send to hear of anything.
    xhr.upload.addEventListener('progress', moved)
    xhr.addEventListener('readystatechange', moved)
    xhr.addEventListener('load', () => {
      settle()
      resolve({ status: xhr.status, text: xhr.responseText })
    })
    xhr.addEventListener('error', () => {
      settle()
      // The event tells no reason; fail as the web view's fetch does when
      // the service cannot be reached.
      reject(new TypeError('Load failed'))
    })
    xhr.send(request.body)
  })
}
