import { base64ToBytes, bytesToBase64 } from './base64'
import { invoke } from './invoke'

type HeaderPairs = [string, string][]

interface SentResponse {
  status: number
  statusText: string
  url: string
  headers: HeaderPairs
  rid: number
}

interface BodyChunk {
  data: string
  done: boolean
}

// Statuses whose responses carry no body; the facility sends none.
const bodilessStatuses = new Set([101, 103, 204, 205, 304])

function cancelBody(rid: number): void {
  invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {
    // The response is gone either way.
  })
}

function cancelRequest(rid: number): void {
  invoke('plugin:http|fetch_cancel', { rid }).catch(() => {
    // The request is gone either way.
  })
}

/** `pending`, unless `signal` aborts first: then `onAbort` runs and the abort's reason fails it. */
function unlessAborted<T>(
  pending: Promise<T>,
  signal: AbortSignal | null | undefined,
  onAbort: () => void,
): Promise<T> {
  if (!signal) return pending
  if (signal.aborted) {
    onAbort()
    return Promise.reject(signal.reason as unknown)
  }
  return new Promise<T>((resolve, reject) => {
    const abort = () => {
      onAbort()
      reject(signal.reason as unknown)
    }
    signal.addEventListener('abort', abort, { once: true })
    pending.then(resolve, reject).finally(() => signal.removeEventListener('abort', abort))
  })
}

function streamBody(
  rid: number,
  signal: AbortSignal | null | undefined,
): ReadableStream<Uint8Array> {
  let ended = false
  let stopListening = () => {}
  const end = () => {
    ended = true
    stopListening()
  }
  return new ReadableStream<Uint8Array>({
    start(controller) {
      if (!signal) return
      // An abort while the body streams stops it in the shell as well.
      const abort = () => {
        if (ended) return
        end()
        cancelBody(rid)
        controller.error(signal.reason)
      }
      if (signal.aborted) {
        abort()
        return
      }
      signal.addEventListener('abort', abort, { once: true })
      stopListening = () => signal.removeEventListener('abort', abort)
    },
    // A pull must enqueue or close before it returns, or the stream stalls;
    // so skip over empty pieces here.
    async pull(controller) {
      while (!ended) {
        let chunk: BodyChunk
        try {
          chunk = await invoke<BodyChunk>('plugin:http|fetch_read_body', { rid })
        } catch (reason) {
          if (ended) return
          end()
          cancelBody(rid)
          controller.error(reason)
          return
        }
        if (ended) return
        const bytes = base64ToBytes(chunk.data)
        if (bytes.length > 0) controller.enqueue(bytes)
        if (chunk.done) {
          end()
          controller.close()
          return
        }
        if (bytes.length > 0) return
      }
    },
    cancel() {
      end()
      cancelBody(rid)
    },
  })
}

// What the Response constructor takes as a status text: a reason phrase of
// tabs, blanks and bytes (one character each), without controls.
const reasonPhrase = /^[\t\x20-\x7e\x80-\xff]*$/

// A header that a Headers object refuses (a name that is no token, a value
// with characters beyond one byte) is left out, as a browser's fetch leaves
// out what it cannot carry, rather than failing a response that arrived.
function takeableHeaders(pairs: HeaderPairs): Headers {
  const headers = new Headers()
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value)
    } catch {
      // Left out.
    }
  }
  return headers
}

function makeResponse(
  sent: SentResponse,
  method: string,
  signal: AbortSignal | null | undefined,
): Response {
  const body =
    method === 'HEAD' || bodilessStatuses.has(sent.status) ? null : streamBody(sent.rid, signal)
  // The Response constructor accepts only 200-599; other answers keep their
  // real status on the object, and none of them is a success.
  const constructible = sent.status >= 200 && sent.status <= 599
  const response = new Response(body, {
    status: constructible ? sent.status : 200,
    statusText: reasonPhrase.test(sent.statusText) ? sent.statusText : '',
    headers: takeableHeaders(sent.headers),
  })
  if (!constructible) {
    Object.defineProperty(response, 'status', { value: sent.status })
    Object.defineProperty(response, 'ok', { value: false })
  }
  Object.defineProperty(response, 'url', { value: sent.url })
  return response
}

/**
 * Performs a request through the shell's HTTP facility, outside the web view,
 * and answers a standard Response whose body streams from the shell.
 * Failures of the facility (a refused URL, a connection or certificate
 * failure) reject with the facility's text. An abort of `init.signal` cancels
 * the exchange in the shell, its body included, and rejects with the abort's
 * reason.
 */
export async function fetch(input: string | URL, init?: RequestInit): Promise<Response> {
  const signal = init?.signal
  signal?.throwIfAborted()
  // A Request settles how the body and its content type are written (JSON
  // text, multipart form data with its boundary, bytes).
  const request = new Request(input, init)
  const bytes = new Uint8Array(await request.arrayBuffer())
  const headers: HeaderPairs = []
  request.headers.forEach((value, name) => headers.push([name, value]))
  const rid = await invoke<number>('plugin:http|fetch', {
    clientConfig: {
      method: request.method,
      url: request.url,
      headers,
      data: bytes.length > 0 ? bytesToBase64(bytes) : null,
    },
  })
  const sent = await unlessAborted(
    invoke<SentResponse>('plugin:http|fetch_send', { rid }),
    signal,
    () => cancelRequest(rid),
  )
  return makeResponse(sent, request.method, signal)
}
