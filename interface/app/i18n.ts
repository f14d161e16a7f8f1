import type { Ref } from 'vue'
import { createI18n } from 'vue-i18n'
import { en } from './locales/en'
import { sv } from './locales/sv'

const localeKey = 'locale'

function storedLocale(): string {
  return localStorage.getItem(localeKey) || 'sv'
}

/** Builds the translation instance from the language stored in the web view. */
export function createAppI18n() {
  return createI18n({
    legacy: false,
    locale: storedLocale(),
    fallbackLocale: 'en',
    messages: { sv, en },
  })
}

// One instance for the whole page, made when the page script loads.
export const i18n = createAppI18n()

// Any code is accepted: one without a catalogue falls back to English.
const currentLocale = i18n.global.locale as Ref<string>

/** Switches every view to `code` and remembers it for the next start. */
export function setLocale(code: string): void {
  currentLocale.value = code
  localStorage.setItem(localeKey, code)
}

export function getLocale(): string {
  return currentLocale.value
}
