import { currentTransport } from './transport'

export type InvokeArgs = Record<string, unknown>

/** Turns whatever the transport rejected with into the shell's error text. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason
  if (reason instanceof Error) return reason.message
  if (reason && typeof reason === 'object' && 'message' in reason) {
    return String((reason as { message: unknown }).message)
  }
  try {
    return JSON.stringify(reason) ?? String(reason)
  } catch {
    return String(reason)
  }
}

/**
 * Calls a command of the shell. Resolves with its answer; rejects always with
 * a string, so callers can show the reason as it is.
 */
export async function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const transport = currentTransport()
  if (!transport) {
    throw 'The desktop shell is not available'
  }
  try {
    const message = JSON.stringify({ cmd, args })
    return (await transport.postMessage(message)) as T
  } catch (reason) {
    throw errorText(reason)
  }
}
