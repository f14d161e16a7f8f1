// Node's fetch classes follow the standard closely; happy-dom's do not for
// streamed bodies, header names and multipart bodies.
// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { installFakeShell, type CommandHandler } from '../testing/fakeShell'
import { fetch } from '.'

const encode = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)))

function httpShell(sent: Record<string, unknown>, chunks: unknown[] = [], extra = {}) {
  let read = 0
  return installFakeShell({
    'plugin:http|fetch': () => 11,
    'plugin:http|fetch_send': () => ({
      status: 200,
      statusText: 'OK',
      url: 'https://tallyra.se/api/user',
      headers: [['content-type', 'application/json']],
      rid: 12,
      ...sent,
    }),
    'plugin:http|fetch_read_body': () => {
      const chunk = chunks[read++]
      return chunk instanceof Error ? Promise.reject(chunk.message) : chunk
    },
    'plugin:http|fetch_cancel_body': () => null,
    ...(extra as Record<string, CommandHandler>),
  })
}

describe('fetch over the shell', () => {
  it('sends method, URL, headers and the body as base64', async () => {
    const shell = httpShell({}, [{ data: encode('{}'), done: true }])
    await fetch('https://tallyra.se/api/tasks/3', {
      method: 'PATCH',
      headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
      body: '{"title":"Å"}',
    })
    const config = shell.calls[0]!.args.clientConfig as Record<string, unknown>
    expect(config).toEqual({
      method: 'PATCH',
      url: 'https://tallyra.se/api/tasks/3',
      headers: [
        ['accept', 'application/json'],
        ['content-type', 'application/json'],
      ],
      data: encode('{"title":"Å"}'),
    })
    expect(shell.calls[1]).toEqual({ cmd: 'plugin:http|fetch_send', args: { rid: 11 } })
  })

  it('sends no body and no content type without a body', async () => {
    const shell = httpShell({ status: 204, statusText: 'No Content' })
    await fetch('https://tallyra.se/api/tasks/3/toggle', { method: 'PATCH' })
    const config = shell.calls[0]!.args.clientConfig as Record<string, unknown>
    expect(config.data).toBeNull()
    expect(config.headers).toEqual([])
  })

  it('writes form data as multipart with its boundary', async () => {
    const shell = httpShell({}, [{ data: '', done: true }])
    const form = new FormData()
    form.append('receipt', new File(['%PDF'], 'kvitto.pdf', { type: 'application/pdf' }))
    await fetch('https://tallyra.se/api/expenses/4/receipt', { method: 'POST', body: form })
    const config = shell.calls[0]!.args.clientConfig as { headers: string[][]; data: string }
    const contentType = config.headers.find(([name]) => name === 'content-type')?.[1] ?? ''
    expect(contentType).toMatch(/^multipart\/form-data; boundary=/)
    const text = atob(config.data)
    expect(text).toContain('name="receipt"; filename="kvitto.pdf"')
    expect(text).toContain('%PDF')
  })

  it('answers a Response with the shell status, headers, final URL and streamed body', async () => {
    const shell = httpShell({ status: 422, statusText: 'Unprocessable Content' }, [
      { data: encode('{"message":"Fel'), done: false },
      { data: '', done: false },
      { data: encode(' i fältet"}'), done: true },
    ])
    const response = await fetch('https://tallyra.se/api/login', { method: 'POST', body: '{}' })
    expect(response.status).toBe(422)
    expect(response.ok).toBe(false)
    expect(response.statusText).toBe('Unprocessable Content')
    expect(response.url).toBe('https://tallyra.se/api/user')
    expect(response.headers.get('Content-Type')).toBe('application/json')
    await expect(response.json()).resolves.toEqual({ message: 'Fel i fältet' })
    const reads = shell.calls.filter((c) => c.cmd === 'plugin:http|fetch_read_body')
    expect(reads).toHaveLength(3)
    expect(reads[0]!.args).toEqual({ rid: 12 })
  })

  it.each([101, 103, 204, 205, 304])('reads no body for status %i', async (status) => {
    const shell = httpShell({ status })
    const response = await fetch('https://tallyra.se/api/logout', { method: 'POST' })
    expect(response.status).toBe(status)
    expect(response.body).toBeNull()
    expect(shell.commands()).not.toContain('plugin:http|fetch_read_body')
  })

  it('reads no body of a HEAD response', async () => {
    const shell = httpShell({ headers: [['content-length', '120']] })
    const response = await fetch('https://tallyra.se/api/user', { method: 'HEAD' })
    expect(response.ok).toBe(true)
    expect(response.body).toBeNull()
    expect(shell.commands()).not.toContain('plugin:http|fetch_read_body')
  })

  it('takes every head the server answered, as a browser would', async () => {
    httpShell(
      {
        // The shell hands header bytes over as one character each.
        statusText: 'OK \u00e2\u009c\u0093',
        headers: [
          ['content-type', 'application/json'],
          ['x-latin', 'caf\u00e9'],
          ['x-utf8', '10 \u00e2\u0082\u00ac'],
          ['x-wide', '10 €'],
          ['bad name', 'x'],
          ['x-nul', 'a\u0000b'],
        ],
      },
      [{ data: encode('{"id":1}'), done: true }],
    )
    const response = await fetch('https://tallyra.se/api/user')
    expect(response.statusText).toBe('OK \u00e2\u009c\u0093')
    expect([...response.headers]).toEqual([
      ['content-type', 'application/json'],
      ['x-latin', 'caf\u00e9'],
      ['x-utf8', '10 \u00e2\u0082\u00ac'],
    ])
    await expect(response.json()).resolves.toEqual({ id: 1 })
  })

  it.each([
    ['a reason phrase beyond bytes', 200, 'OK ✓', ''],
    ['a reason phrase with a control', 200, 'OK\u0007', ''],
    ['a final 101', 101, 'Switching Protocols', 'Switching Protocols'],
    ['a status beyond 599', 999, 'Odd', 'Odd'],
  ])(
    'answers %s without failing, and no success outside 200-299',
    async (_, status, text, kept) => {
      httpShell({ status, statusText: text }, [{ data: '', done: true }])
      const response = await fetch('https://tallyra.se/api/login', { method: 'POST' })
      expect(response.status).toBe(status)
      expect(response.ok).toBe(status >= 200 && status <= 299)
      expect(response.statusText).toBe(kept)
    },
  )

  it('rejects with the facility text when the URL is refused', async () => {
    installFakeShell({
      'plugin:http|fetch': () =>
        Promise.reject('url not allowed on the configured scope: https://evil.example/'),
    })
    await expect(fetch('https://evil.example/')).rejects.toBe(
      'url not allowed on the configured scope: https://evil.example/',
    )
  })

  it('cancels the body when reading it fails', async () => {
    const shell = httpShell({}, [
      { data: encode('[1,'), done: false },
      new Error('connection reset'),
    ])
    const response = await fetch('https://tallyra.se/api/projects')
    await expect(response.text()).rejects.toBe('connection reset')
    await Promise.resolve()
    expect(shell.calls.at(-1)).toEqual({ cmd: 'plugin:http|fetch_cancel_body', args: { rid: 12 } })
  })
})
