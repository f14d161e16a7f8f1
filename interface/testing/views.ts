import { flushPromises, mount, type DOMWrapper, type VueWrapper } from '@vue/test-utils'
import { vi } from 'vitest'
import type { Component } from 'vue'
import { createAppI18n } from '../app/i18n'

/**
 * Mounts a view with the app's translations in the stored language, its
 * stores from the test's active pinia, and lets its first load settle.
 */
export async function mountLoaded(view: Component): Promise<VueWrapper> {
  const wrapper = mount(view, { global: { plugins: [createAppI18n()] } })
  await flushPromises()
  return wrapper
}

/** Picks an option by its text, as a click in the list would. */
export async function choose(select: DOMWrapper<Element>, text: string): Promise<void> {
  const option = select.findAll('option').find((o) => o.text() === text)!
  ;(option.element as HTMLOptionElement).selected = true
  await select.trigger('change')
}

/** The web view's own confirmation box, answering `ok`; the stub keeps the questions. */
export function answerConfirm(ok: boolean) {
  const confirm = vi.fn((_question: string) => ok)
  vi.stubGlobal('confirm', confirm)
  return confirm
}
