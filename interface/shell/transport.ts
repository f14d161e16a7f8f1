// The single seam between the page and the native shell. By default messages
// go to WebKit's script message handler `ipc`; tests and a plain browser can
// put their own transport in its place.

export interface Transport {
  /** Posts one JSON message; settles with the shell's answer or its error. */
  postMessage(message: string): unknown
}

interface WebKitWindow {
  webkit?: { messageHandlers?: { ipc?: Transport } }
}

let override: Transport | null = null

/** Replaces the transport; `null` goes back to the window's own handler. */
export function setTransport(transport: Transport | null): void {
  override = transport
}

export function currentTransport(): Transport | null {
  if (override) return override
  if (typeof window === 'undefined') return null
  return (window as WebKitWindow).webkit?.messageHandlers?.ipc ?? null
}
