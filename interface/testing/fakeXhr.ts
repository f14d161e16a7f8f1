import { vi } from 'vitest'

/**
 * Stands in for the web view's XMLHttpRequest: records what the page sends
 * and lets a test play the network's side, piece by piece.
 */
export class FakeXhr extends EventTarget {
  readonly upload = new EventTarget()
  method = ''
  url = ''
  readonly headers: Record<string, string> = {}
  body: unknown = null
  aborted = false
  readyState = 0
  status = 0
  responseText = ''

  open(method: string, url: string): void {
    this.method = method
    this.url = url
    this.changeState(1)
  }

  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value
  }

  send(body: unknown): void {
    this.body = body
  }

  abort(): void {
    this.aborted = true
    this.dispatchEvent(new Event('abort'))
  }

  /** A piece of the request body went out. */
  sendPiece(): void {
    this.upload.dispatchEvent(new Event('progress'))
  }

  /** The head of the answer came. */
  answerHead(status: number): void {
    this.status = status
    this.changeState(2)
  }

  /** A piece of the answer's body came. */
  receive(text: string): void {
    this.responseText += text
    this.changeState(3)
    this.dispatchEvent(new Event('progress'))
  }

  /** The whole answer came; answers `status` with `text` in one piece unless a head came. */
  finish(status = this.status, text = ''): void {
    if (this.readyState < 2) this.answerHead(status)
    if (text) this.receive(text)
    this.changeState(4)
    this.dispatchEvent(new Event('load'))
  }

  /** The network failed. */
  fail(): void {
    this.status = 0
    this.changeState(4)
    this.dispatchEvent(new Event('error'))
  }

  private changeState(state: number): void {
    this.readyState = state
    this.dispatchEvent(new Event('readystatechange'))
  }
}

/**
 * Puts FakeXhr in place of XMLHttpRequest; each request, once sent, is in the
 * list answered and handed to `onSend`.
 */
export function installFakeXhr(onSend: (xhr: FakeXhr) => void = () => {}): FakeXhr[] {
  const requests: FakeXhr[] = []
  vi.stubGlobal(
    'XMLHttpRequest',
    class extends FakeXhr {
      override send(body: unknown): void {
        super.send(body)
        requests.push(this)
        onSend(this)
      }
    },
  )
  return requests
}

/**
 * Passes every XMLHttpRequest on to the page's fetch as it stands (a test's
 * stub), so that one stub of the service answers both.
 */
export function sendXhrThroughFetch(): void {
  installFakeXhr((xhr) => {
    const init = { method: xhr.method, headers: xhr.headers, body: xhr.body as BodyInit }
    globalThis.fetch(xhr.url, init).then(
      async (response) => xhr.finish(response.status, await response.text()),
      () => xhr.fail(),
    )
  })
}
