import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { webBaseUrl } from '../service/client'
import HelpDialog from './HelpDialog.vue'

function open(mode: string) {
  return mount(HelpDialog, { props: { mode } })
}

const squeeze = (text: string | null | undefined) => (text ?? '').replace(/\s+/g, ' ').trim()

describe('HelpDialog', () => {
  it('lists the three global shortcuts in the mode "shortcuts"', () => {
    const wrapper = open('shortcuts')
    expect(wrapper.find('h2').text()).toBe('Kortkommandon')
    expect(wrapper.find('p').text()).toBe(
      'Dessa kortkommandon fungerar globalt, även när Tallyra inte är i fokus.',
    )
    const rows = wrapper.findAll('.space-y-3 > div').map((row) => ({
      label: row.find('span').text(),
      keys: row.find('kbd').text(),
    }))
    expect(rows).toEqual([
      { label: 'Starta/Fortsätt timer', keys: '⌘⌥S' },
      { label: 'Pausa timer', keys: '⌘⌥P' },
      { label: 'Stoppa timer', keys: '⌘⌥X' },
    ])
    expect(wrapper.find('a').exists()).toBe(false)
  })

  it.each(['getting-started', 'something-else'])('shows the guide in the mode "%s"', (mode) => {
    const wrapper = open(mode)
    expect(wrapper.find('h2').text()).toBe('Kom igång')
    const sections = wrapper.findAll('h3').map((h) => ({
      heading: h.text(),
      text: squeeze(h.element.nextElementSibling?.textContent),
    }))
    expect(sections).toEqual([
      {
        heading: '1. Välj projekt',
        text: 'Välj ett projekt från dropdown-menyn innan du startar timern.',
      },
      { heading: '2. Starta timern', text: 'Klicka på play-knappen eller använd ⌘⌥S' },
      {
        heading: '3. Beskriv arbetet',
        text: 'Skriv en kort beskrivning av vad du arbetat med innan du stoppar timern.',
      },
      {
        heading: '4. Tray-ikonen',
        text: 'Timern visas i menyraden så du kan se tiden även när appen är minimerad.',
      },
      {
        heading: 'Fler funktioner på webben',
        text: `Logga in på ${__TALLYRA_SERVICE_DOMAIN__} för att hantera:`,
      },
    ])
    expect(wrapper.find('h3 + p kbd').text()).toBe('⌘⌥S')
    expect(wrapper.findAll('li').map((li) => li.text())).toEqual([
      'Kunder och kontakter',
      'Projekt och uppgifter',
      'Fakturor och offerter',
      'Rapporter och statistik',
    ])
    const links = wrapper.findAll('a').map((a) => ({ text: a.text(), ...a.attributes() }))
    expect(links).toEqual([
      expect.objectContaining({
        text: 'Behöver du hjälp? Kontakta support',
        href: `${webBaseUrl}/kontakt`,
        target: '_blank',
      }),
    ])
  })

  it('switches the mode in place when a new one arrives', async () => {
    const wrapper = open('shortcuts')
    await wrapper.setProps({ mode: 'getting-started' })
    expect(wrapper.find('h2').text()).toBe('Kom igång')
    expect(wrapper.findAll('kbd')).toHaveLength(1)
  })

  it('closes on the cross and on the backdrop, not on the card or a key', async () => {
    const wrapper = open('getting-started')
    await wrapper.find('h2').trigger('click')
    await wrapper.find('li').trigger('click')
    await wrapper.trigger('keydown', { key: 'Escape' })
    expect(wrapper.emitted('close')).toBeUndefined()

    await wrapper.get('button').trigger('click')
    await wrapper.trigger('click')
    expect(wrapper.emitted('close')).toHaveLength(2)
  })
})
