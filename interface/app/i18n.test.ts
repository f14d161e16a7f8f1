import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { useI18n } from 'vue-i18n'
import { allowConsole } from '../testing/console'
import { createAppI18n, getLocale, i18n, setLocale } from './i18n'
import { en } from './locales/en'
import compiledEn from './locales/en?messages'
import { sv } from './locales/sv'
import compiledSv from './locales/sv?messages'

function keysOf(tree: object, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([name, value]) =>
    typeof value === 'string' ? [prefix + name] : keysOf(value as object, `${prefix}${name}.`),
  )
}

function entryOf(tree: object, key: string): unknown {
  return key
    .split('.')
    .reduce<unknown>((node, name) => (node as Record<string, unknown>)[name], tree)
}

function textsOf(tree: object): string[] {
  return Object.values(tree).flatMap((value) =>
    typeof value === 'string' ? [value] : textsOf(value as object),
  )
}

// The keys that the views look up; a key missing here shows as its own name.
const expectedKeys = `
common.loading common.save common.cancel common.delete common.edit common.error common.today
common.yesterday common.minutes common.hours common.optional
nav.timer nav.tasks nav.time nav.expenses nav.mileage
auth.email auth.password auth.login auth.loggingIn auth.logout auth.forgotPassword auth.noAccount
auth.registerNow auth.trialInfo
timer.start timer.stop timer.pause timer.resume timer.running timer.paused timer.saving
timer.project timer.selectProject timer.description timer.descriptionPlaceholder
timer.descriptionRequired timer.notBillable timer.manageOnWeb timer.noTimeLogged
timer.deleteConfirm timer.couldNotSave timer.bookingUnknown timer.duplicateRemoved timer.unknownProject timer.shortcutStart
timer.shortcutPause timer.shortcutStop
tasks.title tasks.taskTitle tasks.dueDate tasks.completed tasks.noTasks tasks.addTask
tasks.markComplete tasks.markIncomplete tasks.allProjects
timeLog.title timeLog.subtitle timeLog.billable timeLog.noLogs timeLog.addTime timeLog.enterTime
timeLog.last7days
expenses.title expenses.subtitle expenses.amount expenses.vatAmount expenses.category
expenses.receipt expenses.noExpenses expenses.addExpense expenses.attachReceipt
expenses.hasReceipt expenses.viewReceipt expenses.removeReceipt expenses.deleteReceiptConfirm
expenses.uploadError expenses.clickToAttach expenses.categories.travel expenses.categories.food
expenses.categories.equipment expenses.categories.software expenses.categories.office
expenses.categories.other
mileage.title mileage.subtitle mileage.from mileage.to mileage.distance mileage.purpose
mileage.roundTrip mileage.ratePerMil mileage.noMileage mileage.addMileage
settings.title settings.language settings.languages.sv settings.languages.en settings.shortcuts
settings.shortcutStart settings.shortcutPause settings.shortcutStop settings.manageOnWeb
settings.manageCustomers settings.manageProjects
`
  .trim()
  .split(/\s+/)

// intlify reports each fallback on the console during development.
function allowFallbackWarnings() {
  allowConsole('warn', /\[intlify\] (Not found|Fall back)/)
}

describe('message catalogues', () => {
  it.each([
    { name: 'sv', catalogue: sv },
    { name: 'en', catalogue: en },
  ])('$name holds exactly the 106 keys in group order, none empty', ({ catalogue }) => {
    expect(expectedKeys).toHaveLength(106)
    expect(keysOf(catalogue)).toEqual(expectedKeys)
    expect(textsOf(catalogue).filter((text) => text.trim() === '')).toEqual([])
  })

  it('keeps the texts that are the same in both languages', () => {
    for (const catalogue of [sv, en]) {
      expect(catalogue.settings.languages).toEqual({ sv: 'Svenska', en: 'English' })
      expect(catalogue.nav.timer).toBe('Timer')
      expect([
        catalogue.timer.shortcutStart,
        catalogue.timer.shortcutPause,
        catalogue.timer.shortcutStop,
      ]).toEqual(['⌘⌥S', '⌘⌥P', '⌘⌥X'])
    }
  })
})

describe('compiled catalogues', () => {
  it.each([
    { locale: 'sv', source: sv, compiled: compiledSv },
    { locale: 'en', source: en, compiled: compiledEn },
  ])(
    '$locale gives every text of its source, placeholders filled',
    ({ locale, source, compiled }) => {
      // The page ships no message compiler: a plain text left in the catalogue
      // would reach the page uncompiled.
      expect(expectedKeys.filter((key) => typeof entryOf(compiled, key) !== 'object')).toEqual([])
      localStorage.setItem('locale', locale)
      const { global } = createAppI18n()
      const values = { minutes: 30, project: 'Acme' }
      for (const key of expectedKeys) {
        const text = (entryOf(source, key) as string).replace(
          /\{(\w+)\}/g,
          (_, name: 'minutes' | 'project') => String(values[name]),
        )
        expect(global.t(key, values), key).toBe(text)
      }
    },
  )
})

describe('language at start', () => {
  it.each([
    { stored: null, locale: 'sv', text: 'Logga in' },
    { stored: '', locale: 'sv', text: 'Logga in' },
    { stored: 'sv', locale: 'sv', text: 'Logga in' },
    { stored: 'en', locale: 'en', text: 'Log in' },
    { stored: 'de', locale: 'de', text: 'Log in' },
    { stored: 'sv-SE', locale: 'sv-SE', text: 'Log in' },
  ])('stored $stored gives $locale', ({ stored, locale, text }) => {
    if (stored !== null) localStorage.setItem('locale', stored)
    allowFallbackWarnings()
    const { global } = createAppI18n()
    expect(global.locale.value).toBe(locale)
    expect(global.t('auth.login')).toBe(text)
    expect(localStorage.getItem('locale')).toBe(stored)
  })

  it('answers the key itself when no catalogue has it', () => {
    allowFallbackWarnings()
    expect(createAppI18n().global.t('timer.noSuchKey')).toBe('timer.noSuchKey')
  })
})

describe('placeholders', () => {
  it.each([
    { locale: 'sv', project: 'Acme', text: 'Ta bort 30 minuter från Acme?' },
    { locale: 'en', project: 'Acme', text: 'Delete 30 minutes from Acme?' },
    { locale: 'sv', project: '', text: 'Ta bort 30 minuter från ?' },
    { locale: 'en', project: '', text: 'Delete 30 minutes from ?' },
  ])('fills the delete prompt in $locale for project "$project"', ({ locale, project, text }) => {
    localStorage.setItem('locale', locale)
    const { global } = createAppI18n()
    expect(global.t('timer.deleteConfirm', { minutes: 30, project })).toBe(text)
  })
})

describe('setLocale', () => {
  it('redraws mounted views at once and stores the code', async () => {
    const Probe = defineComponent({
      setup() {
        const { t } = useI18n()
        return () => h('p', t('nav.expenses'))
      },
    })
    setLocale('sv')
    const wrapper = mount(Probe, { global: { plugins: [i18n] } })
    expect(wrapper.text()).toBe('Utlägg')

    setLocale('en')
    await nextTick()
    expect(wrapper.text()).toBe('Expenses')
    expect(getLocale()).toBe('en')
    expect(localStorage.getItem('locale')).toBe('en')

    allowFallbackWarnings()
    setLocale('de')
    await nextTick()
    expect(wrapper.text()).toBe('Expenses')
    expect(getLocale()).toBe('de')

    // Only the exact code picks the Swedish catalogue.
    setLocale('sv-SE')
    await nextTick()
    expect(wrapper.text()).toBe('Expenses')
    setLocale('sv')
  })
})
