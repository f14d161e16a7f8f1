import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { webBaseUrl } from '../service/client'
import AboutDialog from './AboutDialog.vue'

function open(version = '1.4.2') {
  return mount(AboutDialog, { props: { version } })
}

describe('AboutDialog', () => {
  it('shows the fixed Swedish texts and the given version', () => {
    const wrapper = open()
    expect(wrapper.find('img').attributes('alt')).toBe('Tallyra')
    expect(wrapper.find('img').attributes('src')).toMatch(/^data:image\/svg\+xml;base64,/)
    expect(wrapper.find('h2').text()).toBe('Tallyra Desktop')
    const [version, description] = wrapper.findAll('p')
    expect(version!.text()).toBe('Version 1.4.2')
    expect(description!.element.innerHTML.trim()).toBe(
      'Tidsrapportering och fakturahantering<br>för frilansare och småföretag.',
    )
  })

  it.each([
    { text: __TALLYRA_SERVICE_DOMAIN__, href: webBaseUrl },
    { text: 'Kontakta support', href: `${webBaseUrl}/kontakt` },
  ])('links "$text" to $href in a new browsing context', ({ text, href }) => {
    const link = open()
      .findAll('a')
      .find((a) => a.text() === text)
    expect(link?.attributes()).toMatchObject({ href, target: '_blank' })
  })

  it('closes on "Stäng" and on the backdrop, not on the card or a key', async () => {
    const wrapper = open()
    await wrapper.find('h2').trigger('click')
    await wrapper.findAll('p')[1]!.trigger('click')
    await wrapper.trigger('keydown', { key: 'Escape' })
    expect(wrapper.emitted('close')).toBeUndefined()

    await wrapper.get('button').trigger('click')
    expect(wrapper.get('button').text()).toBe('Stäng')
    await wrapper.trigger('click')
    expect(wrapper.emitted('close')).toHaveLength(2)
  })
})
