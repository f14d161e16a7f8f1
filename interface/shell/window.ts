import { invoke } from './invoke'

export interface ShellWindow {
  show(): Promise<void>
  setFocus(): Promise<void>
}

// The page lives in the shell's one window.
const label = 'main'

export function getCurrentWindow(): ShellWindow {
  return {
    async show() {
      await invoke('plugin:window|show', { label })
    },
    async setFocus() {
      await invoke('plugin:window|set_focus', { label })
    },
  }
}
