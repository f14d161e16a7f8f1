import type { Ref } from 'vue'
import { createI18n } from 'vue-i18n'
import en from './locales/en?messages'
import sv from './locales/sv?messages'

const localeKey = 'locale'

function storedLocale(): string {
  return localStorage.getItem(localeKey) || 'sv'
}

// Left alone, the library looks a regional code such as "sv-SE" up in "sv"
// before "en". Only the exact codes pick a catalogue: naming the code itself
// in the fallback map ends its chain at "en".
function fallbackFor(code: string): Record<string, 'en'[]> {
  return { [code]: ['en'], default: ['en'] }
}

/** Builds the translation instance from the language stored in the web view. */
export function createAppI18n() {
  const locale = storedLocale()
  return createI18n({
    legacy: false,
    locale,
    fallbackLocale: fallbackFor(locale),
    messages: { sv, en },
  })
}

// One instance for the whole page, made when the page script loads.
export const i18n = createAppI18n()

// Any code is accepted: one without a catalogue falls back to English.
const currentLocale = i18n.global.locale as Ref<string>
const currentFallback = i18n.global.fallbackLocale as Ref<Record<string, 'en'[]>>

/** Switches every view to `code` and remembers it for the next start. */
export function setLocale(code: string): void {
  currentFallback.value = fallbackFor(code)
  currentLocale.value = code
  localStorage.setItem(localeKey, code)
}

export function getLocale(): string {
  return currentLocale.value
}
