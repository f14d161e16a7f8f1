import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { setApiUrl, webBaseUrl } from '../service/client'
import { allowConsole } from '../testing/console'
import { installFakeShell } from '../testing/fakeShell'
import { i18n, setLocale } from './i18n'
import Settings from './Settings.vue'

// The dialog works on the page's one translation instance, as the page does.
function open() {
  return mount(Settings, { global: { plugins: [i18n] } })
}

const languageButtons = (wrapper: ReturnType<typeof open>) =>
  wrapper.findAll('button').filter((b) => ['Svenska', 'English'].includes(b.text()))

const marked = (wrapper: ReturnType<typeof open>) =>
  languageButtons(wrapper)
    .filter((b) => b.classes('border-primary-500'))
    .map((b) => b.text())

afterEach(() => {
  setLocale('sv')
})

describe('Settings', () => {
  it('shows its Swedish texts and the fixed key hints', () => {
    const wrapper = open()
    expect(wrapper.find('h2').text()).toBe('Inställningar')
    expect(wrapper.findAll('p').map((p) => p.text())).toEqual([
      'Språk',
      'Kortkommandon',
      'Hantera på webben',
    ])
    const rows = wrapper.findAll('.space-y-1\\.5 > div').map((row) => row.text())
    expect(rows).toEqual(['Starta/fortsätt timer⌘⌥S', 'Pausa timer⌘⌥P', 'Stoppa timer⌘⌥X'])
    expect(languageButtons(wrapper).map((b) => b.text())).toEqual(['Svenska', 'English'])
  })

  it.each([
    { current: 'sv', expected: ['Svenska'] },
    { current: 'en', expected: ['English'] },
    { current: 'de', expected: [] },
    { current: 'sv-SE', expected: [] },
  ])('marks the language in use when it opens: $current', ({ current, expected }) => {
    allowConsole('warn', /\[intlify\]/)
    setLocale(current)
    expect(marked(open())).toEqual(expected)
  })

  it('switches to English at once, keeps the hints and remembers the choice', async () => {
    const wrapper = open()
    await languageButtons(wrapper)[1]!.trigger('click')
    expect(localStorage.getItem('locale')).toBe('en')
    expect(marked(wrapper)).toEqual(['English'])
    expect(wrapper.find('h2').text()).toBe('Settings')
    expect(wrapper.text()).toContain('Start/resume timer⌘⌥S')
    expect(wrapper.text()).toContain('Stop timer⌘⌥X')
    expect(wrapper.text()).toContain('Manage customers')
    expect(wrapper.emitted('close')).toBeUndefined()

    // Pressing the language in use stores it again.
    localStorage.clear()
    await languageButtons(wrapper)[1]!.trigger('click')
    expect(localStorage.getItem('locale')).toBe('en')
  })

  it('marks and stores a language picked while an unknown one is in use', async () => {
    allowConsole('warn', /\[intlify\]/)
    setLocale('de')
    const wrapper = open()
    await languageButtons(wrapper)[0]!.trigger('click')
    expect(marked(wrapper)).toEqual(['Svenska'])
    expect(localStorage.getItem('locale')).toBe('sv')
    expect(wrapper.find('h2').text()).toBe('Inställningar')
  })

  it('opens the built-in site pages whatever API base URL is stored', async () => {
    setApiUrl('http://127.0.0.1:8787/api')
    const shell = installFakeShell({ 'plugin:shell|open': () => null })
    const wrapper = open()
    for (const text of ['Hantera kunder', 'Hantera projekt']) {
      await wrapper
        .findAll('button')
        .find((b) => b.text() === text)!
        .trigger('click')
    }
    await flushPromises()
    expect(shell.calls).toEqual([
      { cmd: 'plugin:shell|open', args: { path: `${webBaseUrl}/customers` } },
      { cmd: 'plugin:shell|open', args: { path: `${webBaseUrl}/projects` } },
    ])
    expect(webBaseUrl).not.toContain('127.0.0.1')
    expect(wrapper.emitted('close')).toBeUndefined()
  })

  it('says nothing when the shell cannot open the browser', async () => {
    const shell = installFakeShell({ 'plugin:shell|open': () => Promise.reject('no browser') })
    const wrapper = open()
    await wrapper
      .findAll('button')
      .find((b) => b.text() === 'Hantera kunder')!
      .trigger('click')
    await flushPromises()
    expect(shell.commands()).toEqual(['plugin:shell|open'])
    expect(wrapper.emitted('close')).toBeUndefined()
  })

  it('closes on the cross and on the backdrop, not inside the panel or on a key', async () => {
    const wrapper = open()
    await wrapper.find('h2').trigger('click')
    await wrapper.find('p').trigger('click')
    await wrapper.trigger('keydown', { key: 'Escape' })
    expect(wrapper.emitted('close')).toBeUndefined()

    await wrapper.get('button').trigger('click')
    await wrapper.trigger('click')
    expect(wrapper.emitted('close')).toHaveLength(2)
  })
})
