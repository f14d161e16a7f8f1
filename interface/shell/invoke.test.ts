import { describe, expect, it } from 'vitest'
import { installFakeShell } from '../testing/fakeShell'
import { getCurrentWindow, invoke, listen, openDialog, openUrl, readFile, setTransport } from '.'

describe('invoke', () => {
  it('posts the command and its arguments as one JSON text and resolves with the answer', async () => {
    const posted: unknown[] = []
    setTransport({
      postMessage(message) {
        posted.push(message)
        return Promise.resolve('0.1.0')
      },
    })
    await expect(invoke('get_app_version')).resolves.toBe('0.1.0')
    await invoke('update_tray_title', { title: '▶ 1:05' })
    expect(posted).toEqual([
      '{"cmd":"get_app_version","args":{}}',
      '{"cmd":"update_tray_title","args":{"title":"▶ 1:05"}}',
    ])
  })

  it.each([
    { shape: 'a string', reason: 'Command nope not found', text: 'Command nope not found' },
    { shape: 'an Error', reason: new Error('denied by ACL'), text: 'denied by ACL' },
    { shape: 'an object with a message', reason: { message: 'broken' }, text: 'broken' },
    { shape: 'a bare value', reason: 42, text: '42' },
  ])('rejects with a string when the shell rejects with $shape', async ({ reason, text }) => {
    setTransport({ postMessage: () => Promise.reject(reason) })
    await expect(invoke('anything')).rejects.toBe(text)
  })

  it('rejects with a string when posting throws or there is no shell', async () => {
    setTransport({
      postMessage() {
        throw new TypeError('handler gone')
      },
    })
    await expect(invoke('x')).rejects.toBe('handler gone')
    setTransport(null)
    await expect(invoke('x')).rejects.toBeTypeOf('string')
  })

  it('uses the window handler of WebKit when no transport is set', async () => {
    const webkitWindow = window as unknown as { webkit?: unknown }
    webkitWindow.webkit = {
      messageHandlers: { ipc: { postMessage: (m: string) => Promise.resolve(`echo ${m}`) } },
    }
    try {
      await expect(invoke('ping')).resolves.toBe('echo {"cmd":"ping","args":{}}')
    } finally {
      delete webkitWindow.webkit
    }
  })
})

describe('listen', () => {
  it('delivers events only after the shell confirmed and stops on request', async () => {
    const shell = installFakeShell()
    const seen: unknown[] = []
    const stop = await listen<number>('tray-project-select', (e) => seen.push(e.payload))

    const listenCall = shell.calls.find((c) => c.cmd === 'plugin:event|listen')
    expect(listenCall?.args).toEqual({ event: 'tray-project-select', handler: expect.any(Number) })

    shell.emit('tray-project-select', 7)
    shell.emit('show-about', null)
    expect(seen).toEqual([7])

    const [subscription] = shell.subscriptions
    await stop()
    expect(shell.calls.at(-1)).toEqual({
      cmd: 'plugin:event|unlisten',
      args: { event: 'tray-project-select', eventId: subscription!.eventId },
    })
    window.__TALLYRA_IPC__?.dispatch(subscription!.handler, {
      event: 'tray-project-select',
      id: subscription!.eventId,
      payload: 8,
    })
    expect(seen).toEqual([7])
  })

  it('hands each subscription its own event record', async () => {
    const shell = installFakeShell()
    const first: unknown[] = []
    const second: unknown[] = []
    await listen('show-help', (e) => first.push(e))
    await listen('show-help', (e) => second.push(e))
    shell.emit('show-help', 'shortcuts')
    expect(first).toEqual([{ event: 'show-help', id: 100, payload: 'shortcuts' }])
    expect(second).toEqual([{ event: 'show-help', id: 101, payload: 'shortcuts' }])
  })

  it('rejects with the refusal and keeps no handler when the shell refuses', async () => {
    const shell = installFakeShell({
      'plugin:event|listen': () => Promise.reject('Command plugin:event|listen not allowed by ACL'),
    })
    const seen: unknown[] = []
    await expect(listen('show-about', (e) => seen.push(e))).rejects.toBe(
      'Command plugin:event|listen not allowed by ACL',
    )
    const handlerId = shell.calls[0]!.args.handler as number
    window.__TALLYRA_IPC__?.dispatch(handlerId, { event: 'show-about', id: 1, payload: null })
    expect(seen).toEqual([])
  })
})

describe('facility calls', () => {
  it('sends the arguments that the shell expects', async () => {
    const shell = installFakeShell({
      'plugin:window|show': () => null,
      'plugin:window|set_focus': () => null,
      'plugin:shell|open': () => null,
      'plugin:dialog|open': () => '/home/me/kvitto.pdf',
    })
    await getCurrentWindow().show()
    await getCurrentWindow().setFocus()
    await openUrl('https://tallyra.se/projects')
    const filters = [{ name: 'Kvitto', extensions: ['pdf', 'jpg'] }]
    await expect(openDialog({ multiple: false, filters })).resolves.toBe('/home/me/kvitto.pdf')
    expect(shell.calls).toEqual([
      { cmd: 'plugin:window|show', args: { label: 'main' } },
      { cmd: 'plugin:window|set_focus', args: { label: 'main' } },
      { cmd: 'plugin:shell|open', args: { path: 'https://tallyra.se/projects' } },
      { cmd: 'plugin:dialog|open', args: { options: { multiple: false, filters } } },
    ])
  })

  it('answers null when the dialog is cancelled', async () => {
    installFakeShell({ 'plugin:dialog|open': () => null })
    await expect(openDialog()).resolves.toBeNull()
  })

  it('reads a file as bytes from its base64 answer', async () => {
    const shell = installFakeShell({ 'plugin:fs|read_file': () => 'AAH/gA==' })
    await expect(readFile('/tmp/a.bin')).resolves.toEqual(new Uint8Array([0, 1, 255, 128]))
    expect(shell.calls[0]!.args).toEqual({ path: '/tmp/a.bin' })
  })

  it('passes the opener refusal on as its text', async () => {
    installFakeShell({ 'plugin:shell|open': () => Promise.reject('scheme not allowed') })
    await expect(openUrl('file:///etc/passwd')).rejects.toBe('scheme not allowed')
  })
})
