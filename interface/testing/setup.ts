import { afterEach, beforeEach, vi } from 'vitest'
import { setTransport } from '../shell'
import { dropBootClock } from '../timer/bootClock'
import { recordConsole, takeUnexpectedConsole } from './console'
import { restoreTimeZone } from './timeZone'

beforeEach(() => {
  globalThis.localStorage?.clear()
  globalThis.sessionStorage?.clear()
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => recordConsole('warn', args))
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) =>
    recordConsole('error', args),
  )
})

afterEach(() => {
  setTransport(null)
  dropBootClock()
  restoreTimeZone()
  const lines = takeUnexpectedConsole()
  if (lines.length > 0) {
    throw new Error(`Unexpected console output:\n${lines.join('\n')}`)
  }
})
