import { flushPromises, mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { useAuthStore } from '../service/auth'
import { setApiUrl, setToken } from '../service/client'
import { setTransport } from '../shell'
import { currentTransport } from '../shell/transport'
import { allowConsole } from '../testing/console'
import { installFakeShell, type CommandHandler } from '../testing/fakeShell'
import { choose } from '../testing/views'
import { useTimerStore } from '../timer/timer'
import App from './App.vue'
import { shellEventNames } from './desktopBridge'
import { createAppI18n } from './i18n'

type FakeShell = ReturnType<typeof installFakeShell>

const api = 'http://127.0.0.1:8787/api'
const demoUser = { id: 1, name: 'Demo' }
const acme = { id: 7, name: 'Acme', customer: { name: 'Acme AB' } }

/**
 * Starts the page's root view against a fake shell and a fake service, and
 * writes into one log, in order, every command, every service request and
 * the moment the window's key listener goes in.
 */
function boot(
  commands: Record<string, CommandHandler> = {},
  service: Record<string, unknown> = {},
  beforeCommand: (cmd: string, args: Record<string, unknown>, shell: FakeShell) => void = () => {},
) {
  const log: string[] = []
  const shell = installFakeShell({
    get_app_version: () => '0.1.3',
    update_tray_menu: () => null,
    update_tray_tooltip: () => null,
    update_tray_title: () => null,
    ...commands,
  })
  const fake = currentTransport()!
  setTransport({
    postMessage(message) {
      const { cmd, args } = JSON.parse(message) as { cmd: string; args: Record<string, unknown> }
      log.push(cmd === 'plugin:event|listen' ? `listen ${String(args.event)}` : cmd)
      beforeCommand(cmd, args, shell)
      return fake.postMessage(message)
    },
  })
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string, init: RequestInit) => {
      const route = `${init.method} ${url.slice(api.length)}`
      log.push(route)
      const answer = service[route]
      return Promise.resolve(
        answer instanceof Response
          ? answer
          : Response.json(answer ?? {}, { status: answer ? 200 : 404 }),
      )
    }),
  )
  const addListener = window.addEventListener.bind(window)
  vi.spyOn(window, 'addEventListener').mockImplementation((type, listener, options) => {
    if (type === 'keydown') log.push('window keys')
    addListener(type, listener, options)
  })
  const wrapper = mount(App, {
    global: { plugins: [createPinia(), createAppI18n()] },
    attachTo: document.body,
  })
  const booted = () => vi.waitFor(() => expect(log.at(-1)).toBe('listen show-help'))
  return { log, shell, wrapper, booted }
}

const subscriptions = shellEventNames.map((name) => `listen ${name}`)
const today = new Date().toISOString().slice(0, 10)
const todaysLogs = `GET /time-logs?from=${today}&to=${today}`

beforeEach(() => {
  setApiUrl(api)
  setToken(null)
  document.body.innerHTML = ''
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

describe('App boot', () => {
  it('without a token: version, no request, then window keys and the events in order', async () => {
    const { log, shell, wrapper, booted } = boot()
    expect(wrapper.text()).toContain('Laddar...')
    await booted()
    // The title waits for the tooltip's answer, so the boot may pass it.
    expect(log.indexOf('update_tray_title')).toBeGreaterThan(0)
    expect(log.filter((l) => l !== 'update_tray_title')).toEqual([
      'update_tray_tooltip',
      'get_app_version',
      'window keys',
      ...subscriptions,
    ])
    const status = shell.calls.filter((c) => c.cmd.startsWith('update_tray_'))
    expect(status).toEqual([
      { cmd: 'update_tray_tooltip', args: { tooltip: 'Tallyra' } },
      { cmd: 'update_tray_title', args: { title: '' } },
    ])
    expect(wrapper.find('form').exists()).toBe(true)
    expect(wrapper.find('header').exists()).toBe(false)
    wrapper.unmount()
  })

  it('with a valid token: user, projects and the tray menu before the spinner goes', async () => {
    setToken('tok-1')
    let answerMenu!: () => void
    const menuAnswered = new Promise<void>((resolve) => (answerMenu = resolve))
    const { log, shell, wrapper, booted } = boot(
      { update_tray_menu: () => menuAnswered.then(() => null) },
      { 'GET /user': demoUser, 'GET /projects': [acme], [todaysLogs]: [] },
    )
    await vi.waitFor(() => expect(log).toContain('update_tray_menu'))
    await flushPromises()
    expect(wrapper.text()).toContain('Laddar...')
    answerMenu()
    await booted()

    const firstKeys = log.indexOf('window keys')
    expect(log.filter((l) => l !== 'update_tray_title').slice(0, 3)).toEqual([
      'update_tray_tooltip',
      'get_app_version',
      'GET /user',
    ])
    // Once from the sign-in reaction, once from the boot itself.
    expect(log.filter((l) => l === 'GET /projects')).toHaveLength(2)
    expect(log.lastIndexOf('update_tray_menu')).toBeLessThan(firstKeys)
    // The timer view loads today's entries as soon as the frame shows it.
    expect(log.slice(firstKeys + 1).filter((l) => l !== todaysLogs)).toEqual(subscriptions)
    expect(log).toContain(todaysLogs)
    expect(shell.calls.find((c) => c.cmd === 'update_tray_menu')?.args).toEqual({
      projects: [{ id: 7, name: 'Acme' }],
      selectedProjectId: null,
      timerRunning: false,
      timerPaused: false,
    })
    expect(wrapper.find('header').exists()).toBe(true)
    expect(wrapper.find('nav button.text-primary-600').text()).toBe('Timer')
    wrapper.unmount()
  })

  it('with a rejected token: the sign-in view, no token and no tray menu', async () => {
    setToken('tok-old')
    const { log, wrapper, booted } = boot(
      {},
      { 'GET /user': Response.json({ message: 'Unauthenticated.' }, { status: 401 }) },
    )
    await booted()
    expect(log).not.toContain('update_tray_menu')
    expect(log).not.toContain('GET /projects')
    expect(localStorage.getItem('api_token')).toBeNull()
    expect(wrapper.find('form').exists()).toBe(true)
    expect(wrapper.find('.bg-red-50').exists()).toBe(false)
    wrapper.unmount()
  })

  it('goes on with the default version when the shell does not answer it', async () => {
    allowConsole('warn', 'Could not get app version: Command get_app_version not found')
    const { shell, wrapper, booted } = boot({
      get_app_version: () => Promise.reject('Command get_app_version not found'),
    })
    await booted()
    shell.emit('show-about', null)
    await flushPromises()
    expect(document.body.textContent).toContain(`Version ${__TALLYRA_VERSION__}`)
    wrapper.unmount()
  })

  it('loses events sent before their subscription is confirmed', async () => {
    const { shell, wrapper, booted } = boot({}, {}, (cmd, args, shell) => {
      // A tray click during the spinner, and the menu's About while its
      // subscription is on its way.
      if (cmd === 'get_app_version') shell.emit('show-help', 'shortcuts')
      if (cmd === 'plugin:event|listen' && args.event === 'show-about') {
        shell.emit('show-about', null)
      }
    })
    await booted()
    await flushPromises()
    expect(document.body.textContent).not.toContain('Kortkommandon')
    expect(document.body.textContent).not.toContain('Version')
    shell.emit('show-about', null)
    await flushPromises()
    expect(document.body.textContent).toContain('Version 0.1.3')
    wrapper.unmount()
  })

  it('ends its subscriptions when it is taken down', async () => {
    const { shell, wrapper, booted } = boot()
    await booted()
    wrapper.unmount()
    await flushPromises()
    expect(shell.subscriptions).toEqual([])
  })

  it('listens to nothing when taken down during the spinner', async () => {
    let answerVersion!: (version: string) => void
    const version = new Promise<string>((resolve) => (answerVersion = resolve))
    const { log, shell, wrapper } = boot({ get_app_version: () => version })
    await vi.waitFor(() => expect(log).toContain('get_app_version'))
    wrapper.unmount()
    answerVersion('0.1.3')
    await flushPromises()
    expect(log).not.toContain('window keys')
    expect(shell.subscriptions).toEqual([])
  })

  it('ends a subscription that the shell confirms after it was taken down', async () => {
    let takeDown = () => {}
    const { log, shell, wrapper } = boot({}, {}, (cmd) => {
      if (cmd === 'plugin:event|listen') takeDown()
    })
    takeDown = () => {
      takeDown = () => {}
      wrapper.unmount()
    }
    await flushPromises()
    expect(log.filter((l) => l.startsWith('listen '))).toEqual(['listen tray-timer-start'])
    expect(shell.subscriptions).toEqual([])
  })
})

describe("after a crash of the page's process", () => {
  const signedIn = { 'GET /user': demoUser, 'GET /projects': [acme], [todaysLogs]: [] }

  /**
   * The page dies: nothing of it runs on, and its web view's session storage
   * stays as it was at that moment for the page loaded next.
   */
  function crash(wrapper: { unmount(): void }) {
    const kept = Object.entries(sessionStorage)
    useTimerStore().stop()
    wrapper.unmount()
    vi.mocked(window.addEventListener).mockRestore()
    sessionStorage.clear()
    for (const [key, value] of kept) sessionStorage.setItem(key, value)
  }

  async function bootAgain() {
    const next = boot({}, signedIn)
    await vi.waitFor(() => expect(next.log).toContain('listen show-help'))
    return next
  }

  it('the next page shows the same run, and tells the tray', async () => {
    setToken('tok-1')
    const first = boot({}, signedIn)
    await first.booted()
    await choose(first.wrapper.find('#timer-project'), 'Acme (Acme AB)')
    await first.wrapper.find('#timer-description').setValue('Offert')
    await first.wrapper.find('input[type=checkbox]').setValue(true)
    await first.wrapper
      .findAll('button')
      .find((b) => b.text() === 'Starta')!
      .trigger('click')
    await new Promise((resolve) => setTimeout(resolve, 1100))
    const before = first.wrapper.find('.timer-clock').text()
    expect(before).toBe('00:00:01')
    crash(first.wrapper)

    const { wrapper: view, shell } = await bootAgain()
    expect(view.find('.timer-clock').text()).toBe(before)
    expect(view.text()).toContain('Kör')
    const project = view.find('#timer-project').element as HTMLSelectElement
    expect(project.selectedOptions[0]?.text).toBe('Acme (Acme AB)')
    expect((view.find('#timer-description').element as HTMLInputElement).value).toBe('Offert')
    expect((view.find('input[type=checkbox]').element as HTMLInputElement).checked).toBe(true)
    const sent = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
    expect(sent('update_tray_menu').at(-1)).toEqual({
      projects: [{ id: 7, name: 'Acme' }],
      selectedProjectId: 7,
      timerRunning: true,
      timerPaused: false,
    })
    await vi.waitFor(() =>
      expect(sent('update_tray_tooltip').at(-1)).toEqual({ tooltip: '▶ 0:00 - Acme' }),
    )
    view.unmount()
  })

  it("signed out, the next page still names the run's project in the tray", async () => {
    setToken('tok-1')
    const first = boot({}, { ...signedIn, 'POST /logout': {} })
    await first.booted()
    await choose(first.wrapper.find('#timer-project'), 'Acme (Acme AB)')
    await first.wrapper.find('#timer-description').setValue('Offert')
    await first.wrapper
      .findAll('button')
      .find((b) => b.text() === 'Starta')!
      .trigger('click')
    await first.wrapper.find('button[title="Logga ut"]').trigger('click')
    await vi.waitFor(() => expect(first.wrapper.find('form').exists()).toBe(true))
    const status = (shell: FakeShell) =>
      shell.calls
        .filter((c) => c.cmd === 'update_tray_tooltip' || c.cmd === 'update_tray_title')
        .map((c) => c.args)
    await vi.waitFor(() =>
      expect(status(first.shell).slice(-2)).toEqual([
        { tooltip: '▶ 0:00 - Acme' },
        { title: '▶ 0:00' },
      ]),
    )
    crash(first.wrapper)

    const nordljus = { id: 9, name: 'Nordljus' }
    const { shell, wrapper } = boot(
      {},
      {
        'GET /projects': [nordljus],
        [todaysLogs]: [],
      },
    )
    await vi.waitFor(() => expect(shell.subscriptions).toHaveLength(shellEventNames.length))
    expect(status(shell).slice(-2)).toEqual([{ tooltip: '▶ 0:00 - Acme' }, { title: '▶ 0:00' }])
    expect(shell.calls.map((c) => c.cmd)).not.toContain('update_tray_menu')

    // Another user signs in, whose list has no such project: the name goes
    // at once, not at the next minute.
    setToken('tok-2')
    useAuthStore().user = { id: 2, name: 'Other' }
    await vi.waitFor(() => expect(shell.calls.map((c) => c.cmd)).toContain('update_tray_menu'))
    await flushPromises()
    expect(status(shell).slice(-2)).toEqual([{ tooltip: '▶ 0:00' }, { title: '▶ 0:00' }])
    wrapper.unmount()
  })

  it('a view left before the crash does not bring its input back', async () => {
    setToken('tok-1')
    allowConsole('error', 'Failed to fetch time logs:')
    const first = boot({}, signedIn)
    await first.booted()
    await first.wrapper.find('#timer-description').setValue('Offert')
    await first.wrapper.findAll('nav button')[1]!.trigger('click')
    crash(first.wrapper)

    const { wrapper } = await bootAgain()
    expect((wrapper.find('#timer-description').element as HTMLInputElement).value).toBe('')
    wrapper.unmount()
  })
})
