import { setTransport } from '../shell'

export interface ShellCall {
  cmd: string
  args: Record<string, unknown>
}

export type CommandHandler = (args: Record<string, unknown>) => unknown

interface Subscription {
  event: string
  handler: number
  eventId: number
}

/**
 * Stands in for the desktop shell: records every command the page invokes and
 * answers it from `handlers` (a missing handler answers the shell's own
 * "not found" error). Event subscriptions are kept so a test can emit.
 */
export function installFakeShell(handlers: Record<string, CommandHandler> = {}) {
  const calls: ShellCall[] = []
  const subscriptions: Subscription[] = []
  let nextEventId = 100

  const builtIn: Record<string, CommandHandler> = {
    'plugin:event|listen': (args) => {
      const eventId = nextEventId++
      subscriptions.push({ event: String(args.event), handler: Number(args.handler), eventId })
      return eventId
    },
    'plugin:event|unlisten': (args) => {
      const index = subscriptions.findIndex((s) => s.eventId === args.eventId)
      if (index >= 0) subscriptions.splice(index, 1)
      return null
    },
  }

  setTransport({
    postMessage(message: string) {
      const { cmd, args } = JSON.parse(message) as ShellCall
      calls.push({ cmd, args })
      const handler = handlers[cmd] ?? builtIn[cmd]
      if (!handler) return Promise.reject(`Command ${cmd} not found`)
      return Promise.resolve().then(() => handler(args))
    },
  })

  return {
    calls,
    handlers,
    subscriptions,
    /** Commands invoked so far, by name. */
    commands(): string[] {
      return calls.map((c) => c.cmd)
    },
    /** Delivers an event the way the shell does, once per subscription. */
    emit(event: string, payload: unknown): void {
      for (const s of subscriptions.filter((s) => s.event === event)) {
        window.__TALLYRA_IPC__?.dispatch(s.handler, { event, id: s.eventId, payload })
      }
    },
  }
}
