import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, ref, watch, type EffectScope, type Ref } from 'vue'
import { useAuthStore } from '../service/auth'
import { setToken } from '../service/client'
import { useProjectsStore } from '../service/projects'
import { allowConsole } from '../testing/console'
import { installFakeShell, type CommandHandler } from '../testing/fakeShell'
import { useTimerStore } from '../timer/timer'
import {
  shellEventNames,
  trayStatusOf,
  useDesktopBridge,
  type FrameState,
  type TimerPhase,
  type TimerViewHandle,
} from './desktopBridge'

describe('trayStatusOf', () => {
  it.each([
    { phase: 'idle', seconds: 4000, name: 'Acme', tooltip: 'Tallyra', title: '' },
    { phase: 'running', seconds: 65 * 60, name: 'Acme', tooltip: '▶ 1:05 - Acme', title: '▶ 1:05' },
    { phase: 'paused', seconds: 65 * 60, name: 'Acme', tooltip: '⏸ 1:05 - Acme', title: '⏸ 1:05' },
    { phase: 'running', seconds: 59, name: '', tooltip: '▶ 0:00', title: '▶ 0:00' },
    { phase: 'running', seconds: 36000, name: 'Acme', tooltip: '▶ 10:00 - Acme', title: '▶ 10:00' },
  ])('$phase at $seconds s on "$name": $tooltip', ({ phase, seconds, name, tooltip, title }) => {
    expect(trayStatusOf(phase as TimerPhase, seconds, name)).toEqual({ tooltip, title })
  })
})

type Phase = 'idle' | 'running' | 'paused'

interface Frame extends FrameState {
  view: Ref<string>
  selectedProjectId: Ref<number | null>
  showAbout: Ref<boolean>
  helpDialog: Ref<string | null>
  timerComponent: Ref<TimerViewHandle | null>
}

const acme = { id: 7, name: 'Acme', customer: { name: 'Acme AB' } }
const nordljus = { id: 9, name: 'Nordljus' }

/**
 * Runs the bridge against a fake shell with a signed-in user (unless told
 * otherwise) and the timer in `phase`. The commands sent while the state was
 * set up are forgotten, so a test sees only what its own step sends.
 */
async function bridgeWith(
  options: { phase?: Phase; project?: number | null; signedIn?: boolean; view?: string } = {},
  commands: Record<string, CommandHandler> = {},
) {
  const shell = installFakeShell({
    update_tray_menu: () => null,
    update_tray_tooltip: () => null,
    update_tray_title: () => null,
    'plugin:window|show': () => null,
    'plugin:window|set_focus': () => null,
    ...commands,
  })
  const frame: Frame = {
    view: ref(options.view ?? 'timer'),
    selectedProjectId: ref(options.project === undefined ? 7 : options.project),
    showAbout: ref(false),
    helpDialog: ref<string | null>(null),
    timerComponent: ref<TimerViewHandle | null>(null),
  }
  const auth = useAuthStore()
  const projects = useProjectsStore()
  const timer = useTimerStore()
  if (options.signedIn !== false) {
    setToken('tok-1')
    auth.user = { id: 1 }
  }
  projects.items = [structuredClone(acme), structuredClone(nordljus)]
  if (options.phase === 'running' || options.phase === 'paused') timer.start()
  if (options.phase === 'paused') timer.pause()

  const scope = effectScope()
  const bridge = scope.run(() => useDesktopBridge(frame))!
  scopes.push(scope)
  await bridge.subscribeShellEvents()
  await flushPromises()
  shell.calls.length = 0

  const sent = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
  const phase = (): Phase => (timer.isRunning ? 'running' : timer.isPaused ? 'paused' : 'idle')
  return { shell, frame, bridge, timer, auth, projects, sent, phase }
}

const scopes: EffectScope[] = []

beforeEach(() => {
  setActivePinia(createPinia())
  setToken(null)
  vi.useFakeTimers({ now: new Date('2025-03-10T08:00:00Z') })
})

afterEach(() => {
  for (const scope of scopes.splice(0)) scope.stop()
  useTimerStore().stop()
  vi.useRealTimers()
})

const menu = (running: boolean, paused: boolean, selectedProjectId: number | null = 7) => ({
  projects: [
    { id: 7, name: 'Acme' },
    { id: 9, name: 'Nordljus' },
  ],
  selectedProjectId,
  timerRunning: running,
  timerPaused: paused,
})

describe('tray status and menu follow the timer', () => {
  it('sends the idle status at once, before anything else', async () => {
    const shell = installFakeShell({
      update_tray_tooltip: () => null,
      update_tray_title: () => null,
    })
    const scope = effectScope()
    scopes.push(scope)
    scope.run(() =>
      useDesktopBridge({
        view: ref('timer'),
        selectedProjectId: ref(null),
        showAbout: ref(false),
        helpDialog: ref(null),
        timerComponent: ref(null),
      }),
    )
    await flushPromises()
    expect(shell.calls).toEqual([
      { cmd: 'update_tray_tooltip', args: { tooltip: 'Tallyra' } },
      { cmd: 'update_tray_title', args: { title: '' } },
    ])
  })

  it('sends the status on each change of state and each new minute, not on every second', async () => {
    const { timer, sent, shell } = await bridgeWith()
    timer.start()
    await flushPromises()
    expect(sent('update_tray_tooltip')).toEqual([{ tooltip: '▶ 0:00 - Acme' }])
    expect(sent('update_tray_menu')).toEqual([menu(true, false)])

    // The first tick after a change of state sends the status once more.
    await vi.advanceTimersByTimeAsync(59_000)
    expect(sent('update_tray_tooltip')).toEqual([
      { tooltip: '▶ 0:00 - Acme' },
      { tooltip: '▶ 0:00 - Acme' },
    ])
    await vi.advanceTimersByTimeAsync(1_000)
    expect(sent('update_tray_tooltip').at(-1)).toEqual({ tooltip: '▶ 0:01 - Acme' })
    expect(sent('update_tray_title').at(-1)).toEqual({ title: '▶ 0:01' })
    await vi.advanceTimersByTimeAsync(59_000)
    expect(sent('update_tray_tooltip')).toHaveLength(3)
    // The tick does not touch the menu.
    expect(sent('update_tray_menu')).toHaveLength(1)

    shell.calls.length = 0
    timer.pause()
    await flushPromises()
    expect(sent('update_tray_tooltip')).toEqual([{ tooltip: '⏸ 0:01 - Acme' }])
    expect(sent('update_tray_menu')).toEqual([menu(false, true)])

    shell.calls.length = 0
    timer.stop()
    await flushPromises()
    // The flags and the seconds both changed: the cleared minute sends once more.
    expect(sent('update_tray_tooltip')).toEqual([{ tooltip: 'Tallyra' }, { tooltip: 'Tallyra' }])
    expect(sent('update_tray_menu')).toEqual([menu(false, false)])
  })

  it('sends status and menu on a new project, and the menu alone on a changed list', async () => {
    const { frame, projects, sent, shell } = await bridgeWith({ phase: 'running' })
    frame.selectedProjectId.value = 9
    await flushPromises()
    expect(shell.commands()).toEqual([
      'update_tray_tooltip',
      'update_tray_menu',
      'update_tray_title',
    ])
    expect(sent('update_tray_tooltip')).toEqual([{ tooltip: '▶ 0:00 - Nordljus' }])
    expect(sent('update_tray_menu')).toEqual([menu(true, false, 9)])

    shell.calls.length = 0
    projects.items[1]!.name = 'Nordljus Design'
    await flushPromises()
    expect(shell.commands()).toEqual(['update_tray_menu'])
    expect(sent('update_tray_menu')[0]!.projects).toEqual([
      { id: 7, name: 'Acme' },
      { id: 9, name: 'Nordljus Design' },
    ])
  })

  it('keeps the status going but sends no menu while nobody is signed in', async () => {
    const { timer, frame, projects, sent } = await bridgeWith({ signedIn: false })
    timer.start()
    frame.selectedProjectId.value = 9
    projects.items = []
    await flushPromises()
    expect(sent('update_tray_tooltip').at(-1)).toEqual({ tooltip: '▶ 0:00' })
    expect(sent('update_tray_menu')).toEqual([])
  })

  it('sends nothing on a sign-out', async () => {
    const { auth, shell } = await bridgeWith({ phase: 'running' })
    auth.user = null
    setToken(null)
    await flushPromises()
    expect(shell.calls).toEqual([])
  })

  it('warns and carries on when the shell refuses the tray commands', async () => {
    allowConsole('warn', 'Could not update tray menu: bad project')
    allowConsole('warn', 'Could not update tray status: no tray')
    const { timer, sent } = await bridgeWith(
      {},
      {
        update_tray_menu: () => Promise.reject('bad project'),
        update_tray_tooltip: () => Promise.reject('no tray'),
      },
    )
    timer.start()
    await flushPromises()
    expect(sent('update_tray_menu')).toHaveLength(1)
    // A refused tooltip leaves the title unsent.
    expect(sent('update_tray_title')).toEqual([])
  })
})

describe('shell events', () => {
  it.each([
    { event: 'tray-timer-start', phase: 'idle', project: 7, after: 'running', menus: 2 },
    { event: 'tray-timer-start', phase: 'idle', project: null, after: 'idle', menus: 0 },
    { event: 'tray-timer-start', phase: 'idle', project: 0, after: 'idle', menus: 0 },
    { event: 'tray-timer-start', phase: 'paused', project: 7, after: 'running', menus: 2 },
    { event: 'tray-timer-start', phase: 'paused', project: null, after: 'paused', menus: 0 },
    { event: 'tray-timer-start', phase: 'running', project: 7, after: 'running', menus: 0 },
    { event: 'tray-timer-pause', phase: 'running', project: 7, after: 'paused', menus: 2 },
    { event: 'tray-timer-pause', phase: 'paused', project: 7, after: 'paused', menus: 0 },
    { event: 'tray-timer-toggle', phase: 'running', project: 7, after: 'paused', menus: 2 },
    { event: 'tray-timer-toggle', phase: 'paused', project: null, after: 'running', menus: 2 },
    { event: 'tray-timer-toggle', phase: 'idle', project: 7, after: 'idle', menus: 1 },
  ] as const)(
    '$event while $phase with project $project: $after, $menus menus',
    async ({ event, phase, project, after, menus }) => {
      const bridge = await bridgeWith({ phase, project })
      bridge.shell.emit(event, null)
      await flushPromises()
      expect(bridge.phase()).toBe(after)
      expect(bridge.sent('update_tray_menu')).toHaveLength(menus)
    },
  )

  it('acts on the timer while nobody is signed in, without sending the menu', async () => {
    const bridge = await bridgeWith({ signedIn: false })
    bridge.shell.emit('tray-timer-start', null)
    await flushPromises()
    expect(bridge.phase()).toBe('running')
    expect(bridge.sent('update_tray_menu')).toEqual([])
    expect(bridge.sent('update_tray_tooltip')).toEqual([{ tooltip: '▶ 0:00 - Acme' }])
  })

  it('selects a project and shows the timer view; the same project sends nothing', async () => {
    const bridge = await bridgeWith({ view: 'tasks' })
    bridge.shell.emit('tray-project-select', 7)
    await flushPromises()
    expect(bridge.frame.view.value).toBe('timer')
    expect(bridge.shell.calls).toEqual([])

    bridge.frame.view.value = 'expenses'
    bridge.shell.emit('tray-project-select', 9)
    await flushPromises()
    expect(bridge.frame.selectedProjectId.value).toBe(9)
    expect(bridge.frame.view.value).toBe('timer')
    expect(bridge.sent('update_tray_menu')).toEqual([menu(false, false, 9)])
  })

  it('opens About and Help as asked', async () => {
    const { shell, frame } = await bridgeWith()
    shell.emit('show-about', null)
    shell.emit('show-help', 'getting-started')
    expect(frame.showAbout.value).toBe(true)
    expect(frame.helpDialog.value).toBe('getting-started')
  })

  it('ends every subscription', async () => {
    const { shell, bridge } = await bridgeWith()
    expect(shell.subscriptions.map((s) => s.event)).toEqual([...shellEventNames])
    bridge.unsubscribeShellEvents()
    await flushPromises()
    expect(shell.subscriptions).toEqual([])
  })
})

describe('stop from anywhere', () => {
  it('does nothing while idle: the window stays where it is', async () => {
    const { shell, frame } = await bridgeWith({ view: 'tasks' })
    shell.emit('tray-timer-stop', null)
    await vi.advanceTimersByTimeAsync(100)
    expect(shell.calls).toEqual([])
    expect(frame.view.value).toBe('tasks')
  })

  it('shows the timer view, shows then focuses the window, and asks it to save 50 ms later', async () => {
    const { shell, frame, timer, sent } = await bridgeWith({ phase: 'running', view: 'tasks' })
    const order: string[] = []
    const stopTimer = vi.fn(async () => {
      order.push('stopTimer')
      timer.stop()
    })
    // The Timer view comes up with the switch, as the frame mounts it.
    watch(frame.view, (view) => {
      if (view === 'timer') frame.timerComponent.value = { stopTimer }
    })
    shell.emit('tray-timer-stop', null)
    await flushPromises()
    expect(frame.view.value).toBe('timer')
    expect(shell.commands()).toEqual(['plugin:window|show', 'plugin:window|set_focus'])
    expect(shell.calls[0]!.args).toEqual({ label: 'main' })

    await vi.advanceTimersByTimeAsync(49)
    expect(stopTimer).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(stopTimer).toHaveBeenCalledOnce()
    await flushPromises()
    expect(sent('update_tray_menu').at(-1)).toEqual(menu(false, false))
  })

  it('sends the menu again unchanged when the view could not save', async () => {
    const { shell, frame, sent } = await bridgeWith({ phase: 'paused' })
    frame.timerComponent.value = { stopTimer: async () => {} }
    shell.emit('tray-timer-stop', null)
    await vi.advanceTimersByTimeAsync(50)
    expect(sent('update_tray_menu')).toEqual([menu(false, true)])
  })

  it('while signed out: shows the window on the timer view, saves and sends nothing', async () => {
    const { shell, frame, timer } = await bridgeWith({
      phase: 'running',
      signedIn: false,
      view: 'time',
    })
    shell.emit('tray-timer-stop', null)
    await vi.advanceTimersByTimeAsync(50)
    expect(frame.view.value).toBe('timer')
    expect(shell.commands()).toEqual(['plugin:window|show', 'plugin:window|set_focus'])
    expect(timer.isRunning).toBe(true)
  })

  it('ends where the window cannot be shown', async () => {
    const stopTimer = vi.fn(async () => {})
    const { bridge, frame, shell } = await bridgeWith(
      { phase: 'running' },
      { 'plugin:window|show': () => Promise.reject('no window') },
    )
    frame.timerComponent.value = { stopTimer }
    await expect(bridge.stopFromAnywhere()).rejects.toBe('no window')
    expect(stopTimer).not.toHaveBeenCalled()
    expect(shell.commands()).toEqual(['plugin:window|show'])
  })
})

describe('window keys', () => {
  type Target = 'page' | 'text' | 'checkbox' | 'textarea' | 'select'
  const targets: Record<Target, () => Element> = {
    page: () => document.body,
    text: () => document.createElement('input'),
    checkbox: () => Object.assign(document.createElement('input'), { type: 'checkbox' }),
    textarea: () => document.createElement('textarea'),
    select: () => document.createElement('select'),
  }
  const cmdAlt = { metaKey: true, altKey: true }
  const chords: Record<string, KeyboardEventInit> = {
    'meta+alt': cmdAlt,
    'ctrl+alt': { ctrlKey: true, altKey: true },
    'meta+alt+shift repeated': { ...cmdAlt, shiftKey: true, repeat: true },
    meta: { metaKey: true },
    alt: { altKey: true },
  }

  // chord, key, timer, selected project, focus on, signed in -> timer after, default prevented
  it.each([
    ['meta+alt', 'KeyS', 'idle', 7, 'page', true, 'running', true],
    ['ctrl+alt', 'KeyS', 'idle', 7, 'page', true, 'running', true],
    ['meta+alt+shift repeated', 'KeyS', 'idle', 7, 'page', true, 'running', true],
    ['meta', 'KeyS', 'idle', 7, 'page', true, 'idle', false],
    ['alt', 'KeyS', 'idle', 7, 'page', true, 'idle', false],
    ['meta+alt', 'KeyS', 'idle', null, 'page', true, 'idle', true],
    ['meta+alt', 'KeyS', 'paused', null, 'page', true, 'running', true],
    ['meta+alt', 'KeyS', 'running', 7, 'page', true, 'running', true],
    ['meta+alt', 'KeyP', 'running', 7, 'page', true, 'paused', true],
    ['meta+alt', 'KeyP', 'idle', 7, 'page', true, 'idle', true],
    ['meta+alt', 'KeyA', 'running', 7, 'page', true, 'running', false],
    ['meta+alt', 'KeyS', 'idle', 7, 'text', true, 'idle', false],
    ['meta+alt', 'KeyP', 'running', 7, 'checkbox', true, 'running', false],
    ['meta+alt', 'KeyS', 'idle', 7, 'textarea', true, 'idle', false],
    ['meta+alt', 'KeyS', 'idle', 7, 'select', true, 'idle', false],
    ['meta+alt', 'KeyS', 'idle', 7, 'page', false, 'idle', false],
  ] as [string, string, Phase, number | null, Target, boolean, Phase, boolean][])(
    '%s %s while %s (project %s, on %s, signed in %s): %s, prevented %s',
    async (chord, code, phase, project, target, signedIn, after, prevented) => {
      const bridge = await bridgeWith({ phase, project, signedIn })
      window.addEventListener('keydown', bridge.bridge.onWindowKeydown)
      const element = targets[target]()
      if (element !== document.body) document.body.append(element)
      const event = new KeyboardEvent('keydown', {
        code,
        ...chords[chord],
        bubbles: true,
        cancelable: true,
      })
      element.dispatchEvent(event)
      window.removeEventListener('keydown', bridge.bridge.onWindowKeydown)
      if (element !== document.body) element.remove()
      await flushPromises()
      expect(bridge.phase()).toBe(after)
      expect(event.defaultPrevented).toBe(prevented)
      // Once directly, once from the watcher on the timer's state.
      expect(bridge.sent('update_tray_menu')).toHaveLength(after !== phase && signedIn ? 2 : 0)
    },
  )

  it('the stop chord saves through the timer view', async () => {
    const { bridge, frame } = await bridgeWith({ phase: 'running' })
    const stopTimer = vi.fn(async () => {})
    frame.timerComponent.value = { stopTimer }
    const event = new KeyboardEvent('keydown', { code: 'KeyX', ...cmdAlt, cancelable: true })
    bridge.onWindowKeydown(event)
    expect(event.defaultPrevented).toBe(true)
    await vi.advanceTimersByTimeAsync(50)
    expect(stopTimer).toHaveBeenCalledOnce()
  })
})
