import { vi } from 'vitest'

/**
 * Stands in for the web view's IntersectionObserver, which the test DOM does
 * not drive: `scrollToEnd` tells every observer that what it watches came
 * into sight.
 */
export function fakeIntersections() {
  const observers = new Set<{ callback: IntersectionObserverCallback; watched: Set<Element> }>()
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      private readonly entry
      constructor(callback: IntersectionObserverCallback) {
        this.entry = { callback, watched: new Set<Element>() }
        observers.add(this.entry)
      }
      observe(element: Element) {
        this.entry.watched.add(element)
      }
      unobserve(element: Element) {
        this.entry.watched.delete(element)
      }
      disconnect() {
        observers.delete(this.entry)
      }
    },
  )
  return {
    scrollToEnd() {
      for (const { callback, watched } of observers) {
        const entries = [...watched].map((target) => ({ target, isIntersecting: true }))
        if (entries.length > 0) {
          callback(entries as unknown as IntersectionObserverEntry[], {} as IntersectionObserver)
        }
      }
    },
  }
}
