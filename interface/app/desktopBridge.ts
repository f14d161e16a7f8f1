import { watch, type Ref } from 'vue'
import { getCurrentWindow, invoke, listen, type UnlistenFn } from '../shell'
import { useAuthStore } from '../service/auth'
import { useProjectsStore } from '../service/projects'
import { useTimerStore } from '../timer/timer'
import { keepProjectName, keptProjectName } from '../timer/timerDraft'

/** What the frame needs of a mounted Timer view. */
export interface TimerViewHandle {
  stopTimer(): Promise<void>
}

/** The root view's state that the bridge reads and writes. */
export interface FrameState {
  view: Ref<string>
  selectedProjectId: Ref<number | null>
  showAbout: Ref<boolean>
  helpDialog: Ref<string | null>
  timerComponent: Readonly<Ref<TimerViewHandle | null>>
}

/** The shell's events, in the order the page subscribes to them. */
export const shellEventNames = [
  'tray-timer-start',
  'tray-timer-pause',
  'tray-timer-stop',
  'tray-timer-toggle',
  'tray-project-select',
  'show-about',
  'show-help',
] as const

export type ShellEventName = (typeof shellEventNames)[number]

export type TimerPhase = 'idle' | 'running' | 'paused'

export interface TrayStatus {
  tooltip: string
  title: string
}

/** The tray's tooltip and title for a timer state. */
export function trayStatusOf(phase: TimerPhase, elapsedSeconds: number, projectName: string) {
  if (phase === 'idle') return { tooltip: 'Tallyra', title: '' } satisfies TrayStatus
  const hours = Math.floor(elapsedSeconds / 3600)
  const minutes = Math.floor((elapsedSeconds % 3600) / 60)
  const clock = `${hours}:${String(minutes).padStart(2, '0')}`
  const sign = phase === 'paused' ? '\u23F8' : '\u25B6'
  const title = `${sign} ${clock}`
  return { tooltip: projectName ? `${title} - ${projectName}` : title, title } satisfies TrayStatus
}

const stopSettleMs = 50

/**
 * Keeps the tray in step with the timer and the project list, and turns the
 * shell's events and the window's key chords into timer actions. Call it
 * while the root view is being created: its status watchers start at once.
 */
export function useDesktopBridge(frame: FrameState) {
  const auth = useAuthStore()
  const projects = useProjectsStore()
  const timer = useTimerStore()

  let lastStatusMinute = -1
  const unlisteners: UnlistenFn[] = []
  // The selected project's name as the page before a crash sent it, until
  // this page has a project list of its own: signed out, it gets none, and
  // the tray would lose the name of the run it shows.
  let nameBeforeCrash = keptProjectName()

  const hasProject = () =>
    frame.selectedProjectId.value !== null && frame.selectedProjectId.value !== 0

  async function syncTrayMenu(): Promise<void> {
    if (!auth.isLoggedIn) return
    try {
      await invoke('update_tray_menu', {
        projects: projects.items.map(({ id, name }) => ({ id, name })),
        selectedProjectId: frame.selectedProjectId.value,
        timerRunning: timer.isRunning,
        timerPaused: timer.isPaused,
      })
    } catch (failure) {
      console.warn('Could not update tray menu:', failure)
    }
  }

  async function updateTrayStatus(): Promise<void> {
    const phase: TimerPhase = timer.isRunning ? 'running' : timer.isPaused ? 'paused' : 'idle'
    const selected = frame.selectedProjectId.value
    let name = projects.items.find((p) => p.id === selected)?.name ?? ''
    if (nameBeforeCrash) name = nameBeforeCrash.id === selected ? nameBeforeCrash.name : ''
    keepProjectName(selected, name)
    const { tooltip, title } = trayStatusOf(phase, timer.elapsedSeconds, name)
    try {
      await invoke('update_tray_tooltip', { tooltip })
      await invoke('update_tray_title', { title })
    } catch (failure) {
      console.warn('Could not update tray status:', failure)
    }
  }

  async function stopFromAnywhere(): Promise<void> {
    if (!timer.isRunning && !timer.isPaused) return
    frame.view.value = 'timer'
    const shellWindow = getCurrentWindow()
    await shellWindow.show()
    await shellWindow.setFocus()
    // Lets a Timer view that the switch brought up mount before it is asked.
    await new Promise((resolve) => setTimeout(resolve, stopSettleMs))
    await frame.timerComponent.value?.stopTimer()
    void syncTrayMenu()
  }

  function startOrResume(): void {
    timer.start()
    void syncTrayMenu()
  }

  function onWindowKeydown(event: KeyboardEvent): void {
    if (!auth.isLoggedIn) return
    const target = event.target
    if (
      target instanceof HTMLInputElement ||
      target instanceof HTMLTextAreaElement ||
      target instanceof HTMLSelectElement
    ) {
      return
    }
    if (!(event.metaKey || event.ctrlKey) || !event.altKey) return
    switch (event.code) {
      case 'KeyS':
        event.preventDefault()
        if ((hasProject() && !timer.isRunning) || timer.isPaused) startOrResume()
        break
      case 'KeyP':
        event.preventDefault()
        if (timer.isRunning) {
          timer.pause()
          void syncTrayMenu()
        }
        break
      case 'KeyX':
        event.preventDefault()
        void stopFromAnywhere()
        break
    }
  }

  const reactions: Record<ShellEventName, (payload: unknown) => void> = {
    'tray-timer-start': () => {
      if (hasProject() && !timer.isRunning) startOrResume()
    },
    'tray-timer-pause': () => {
      if (!timer.isRunning) return
      timer.pause()
      void syncTrayMenu()
    },
    'tray-timer-stop': () => void stopFromAnywhere(),
    'tray-timer-toggle': () => {
      if (timer.isRunning) timer.pause()
      else if (timer.isPaused) timer.start()
      void syncTrayMenu()
    },
    'tray-project-select': (payload) => {
      frame.selectedProjectId.value = payload as number
      frame.view.value = 'timer'
    },
    'show-about': () => {
      frame.showAbout.value = true
    },
    'show-help': (payload) => {
      frame.helpDialog.value = payload as string
    },
  }

  // Set once the root view is taken down; a subscription confirmed after that
  // is ended at once rather than kept.
  let unsubscribed = false

  /** Subscribes one event after another; an event sent earlier is lost. */
  async function subscribeShellEvents(): Promise<void> {
    for (const name of shellEventNames) {
      if (unsubscribed) return
      unlisteners.push(await listen(name, (event) => reactions[name](event.payload)))
      if (unsubscribed) unsubscribeShellEvents()
    }
  }

  function unsubscribeShellEvents(): void {
    unsubscribed = true
    for (const unlisten of unlisteners.splice(0)) {
      unlisten().catch(() => {
        // The page is going away; a subscription left behind reaches nobody.
      })
    }
  }

  watch([() => timer.isRunning, () => timer.isPaused], () => {
    lastStatusMinute = -1
    void updateTrayStatus()
    void syncTrayMenu()
  })
  // Runs at once, so the tray gets its first (idle) status before the boot.
  watch(
    () => timer.elapsedSeconds,
    (seconds) => {
      const minute = Math.floor(seconds / 60)
      if (minute === lastStatusMinute) return
      lastStatusMinute = minute
      void updateTrayStatus()
    },
    { immediate: true },
  )
  watch(frame.selectedProjectId, () => {
    void updateTrayStatus()
    void syncTrayMenu()
  })
  watch(
    () => projects.items,
    () => {
      void syncTrayMenu()
      if (!nameBeforeCrash) return
      // From now on the list names the project; it may name it otherwise.
      nameBeforeCrash = null
      if (timer.isRunning || timer.isPaused) void updateTrayStatus()
    },
    { deep: true },
  )

  return {
    syncTrayMenu,
    updateTrayStatus,
    stopFromAnywhere,
    onWindowKeydown,
    subscribeShellEvents,
    unsubscribeShellEvents,
  }
}
