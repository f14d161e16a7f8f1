import { invoke } from './invoke'

/** What the shell hands to a listener for every delivery. */
export interface ShellEvent<T = unknown> {
  event: string
  id: number
  payload: T
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void
export type UnlistenFn = () => Promise<void>

interface EventHub {
  dispatch(handlerId: number, event: ShellEvent): void
}

declare global {
  interface Window {
    __TALLYRA_IPC__?: EventHub
  }
}

const handlers = new Map<number, EventHandler>()
let nextHandlerId = 1

// The shell delivers events by calling the hub on the window; it must be in
// place before the first subscription is confirmed.
function installHub(): void {
  if (window.__TALLYRA_IPC__) return
  window.__TALLYRA_IPC__ = {
    dispatch(handlerId, event) {
      handlers.get(handlerId)?.(event)
    },
  }
}

/**
 * Subscribes to a shell event. Resolves once the shell has confirmed the
 * subscription, with the function that ends it.
 */
export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  installHub()
  const handlerId = nextHandlerId++
  handlers.set(handlerId, handler as EventHandler)
  let eventId: number
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, handler: handlerId })
  } catch (reason) {
    handlers.delete(handlerId)
    throw reason
  }
  return async () => {
    handlers.delete(handlerId)
    await invoke('plugin:event|unlisten', { event, eventId })
  }
}
