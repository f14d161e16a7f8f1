// Small records kept in the web view's session storage. It belongs to the
// web view, not to the page's process: it outlives a crash of that process
// and the reload that follows, but not the end of the program.

export function keepSnapshot(key: string, value: unknown): void {
  try {
    sessionStorage.setItem(key, JSON.stringify(value))
  } catch {
    // Without storage a crash loses the record; the page itself runs on.
  }
}

/** The record kept under `key`, or null when there is none or it is unreadable. */
export function readSnapshot(key: string): unknown {
  try {
    const text = sessionStorage.getItem(key)
    return text === null ? null : (JSON.parse(text) as unknown)
  } catch {
    return null
  }
}

export function dropSnapshot(key: string): void {
  try {
    sessionStorage.removeItem(key)
  } catch {
    // Nothing was kept then.
  }
}

/** `value` as an object whose fields can be looked at, or null. */
export function asFields(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null
}
