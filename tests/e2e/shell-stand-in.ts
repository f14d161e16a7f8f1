import type { Page } from '@playwright/test'

export interface ShellCall {
  cmd: string
  args: Record<string, unknown>
}

interface ShellEventRecord {
  event: string
  id: number
  payload: unknown
}

/** What the stand-in puts on the page's window. */
interface StandInWindow {
  webkit?: { messageHandlers: { ipc: { postMessage(message: string): Promise<unknown> } } }
  __TALLYRA_IPC__?: { dispatch(handlerId: number, event: ShellEventRecord): void }
  __shellLog: ShellCall[]
  __emitShellEvent(event: string, payload: unknown): void
  __holdCommand(cmd: string): void
  __releaseCommand(cmd: string): void
  __answerFileDialog(path: string | null, contents: string | null): void
}

// Runs in the page before its own script: answers the commands the way the
// desktop shell does and records every one of them in order.
function standIn(): void {
  const page = window as unknown as StandInWindow
  const subscriptions: { event: string; handler: number; eventId: number }[] = []
  const held = new Map<string, (() => void)[]>()
  // The file dialog's next answers, and what each answered path holds (base64).
  const dialogAnswers: (string | null)[] = []
  const files = new Map<string, string>()
  const pickedPaths = new Set<string>()
  let nextEventId = 1

  function answer(cmd: string, args: Record<string, unknown>): unknown {
    switch (cmd) {
      case 'get_app_version':
        return '0.1.0'
      case 'plugin:event|listen': {
        const eventId = nextEventId++
        subscriptions.push({ event: String(args.event), handler: Number(args.handler), eventId })
        return eventId
      }
      case 'plugin:event|unlisten': {
        const index = subscriptions.findIndex((s) => s.eventId === args.eventId)
        if (index >= 0) subscriptions.splice(index, 1)
        return null
      }
      case 'plugin:dialog|open': {
        const path = dialogAnswers.shift() ?? null
        if (path !== null) pickedPaths.add(path)
        return path
      }
      case 'plugin:fs|read_file': {
        const path = String(args.path)
        if (!pickedPaths.has(path)) {
          throw `forbidden path: ${path}, only files picked in the file dialog can be read`
        }
        const contents = files.get(path)
        if (contents === undefined) throw `failed to open file at path: ${path}`
        return contents
      }
      case 'update_tray_menu':
      case 'update_tray_tooltip':
      case 'update_tray_title':
      case 'plugin:window|show':
      case 'plugin:window|set_focus':
        return null
      default:
        throw `Command ${cmd} not found`
    }
  }

  page.__shellLog = []
  page.webkit = {
    messageHandlers: {
      ipc: {
        postMessage(message: string) {
          const { cmd, args } = JSON.parse(message) as ShellCall
          page.__shellLog.push({ cmd, args })
          const gate = held.has(cmd)
            ? new Promise<void>((resolve) => held.get(cmd)!.push(resolve))
            : Promise.resolve()
          return gate.then(() => answer(cmd, args))
        },
      },
    },
  }
  page.__emitShellEvent = (event, payload) => {
    for (const s of subscriptions.filter((s) => s.event === event)) {
      page.__TALLYRA_IPC__?.dispatch(s.handler, { event, id: s.eventId, payload })
    }
  }
  page.__holdCommand = (cmd) => {
    if (!held.has(cmd)) held.set(cmd, [])
  }
  page.__answerFileDialog = (path, contents) => {
    dialogAnswers.push(path)
    if (path !== null && contents !== null) files.set(path, contents)
  }
  page.__releaseCommand = (cmd) => {
    const waiting = held.get(cmd) ?? []
    held.delete(cmd)
    for (const release of waiting) release()
  }
}

/** Puts the stand-in in place for every load of the page, reloads included. */
export async function installShell(page: Page): Promise<void> {
  await page.addInitScript(standIn)
}

export function shellLog(page: Page): Promise<ShellCall[]> {
  return page.evaluate(() => (window as unknown as StandInWindow).__shellLog)
}

export async function commandsOf(page: Page): Promise<string[]> {
  return (await shellLog(page)).map((call) => call.cmd)
}

/** Emits a shell event to the page, to every subscription of that name. */
export async function emitShellEvent(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(
    ([name, value]) => (window as unknown as StandInWindow).__emitShellEvent(name, value),
    [event, payload] as const,
  )
}

/** Keeps the answers to `cmd` back until `releaseCommand`. */
export async function holdCommand(page: Page, cmd: string): Promise<void> {
  await page.evaluate((name) => (window as unknown as StandInWindow).__holdCommand(name), cmd)
}

export async function releaseCommand(page: Page, cmd: string): Promise<void> {
  await page.evaluate((name) => (window as unknown as StandInWindow).__releaseCommand(name), cmd)
}

/**
 * Makes the next file dialog answer `path` (null: the user cancels); the file
 * then reads as `contents`.
 */
export async function answerFileDialog(
  page: Page,
  path: string | null,
  contents: Uint8Array | null = null,
): Promise<void> {
  const encoded = contents === null ? null : Buffer.from(contents).toString('base64')
  await page.evaluate(
    ([name, bytes]) => (window as unknown as StandInWindow).__answerFileDialog(name, bytes),
    [path, encoded] as const,
  )
}
