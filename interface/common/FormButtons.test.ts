import { mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { createAppI18n } from '../app/i18n'
import FormButtons from './FormButtons.vue'

/** The buttons inside a form, as the expense forms hold them, counting submits and confirms. */
function mountInForm(props: Record<string, unknown>) {
  const onSubmit = vi.fn()
  const onConfirm = vi.fn()
  const onCancel = vi.fn()
  const host = defineComponent(
    () => () =>
      h('form', { onSubmit: (e: Event) => (e.preventDefault(), onSubmit()) }, [
        h(FormButtons, { label: 'Spara', ...props, onConfirm, onCancel }),
      ]),
  )
  const wrapper = mount(host, { attachTo: document.body, global: { plugins: [createAppI18n()] } })
  const [confirm, cancel] = wrapper.findAll('button')
  return { wrapper, confirm: confirm!, cancel: cancel!, onSubmit, onConfirm, onCancel }
}

describe('FormButtons', () => {
  it.each([
    { mode: 'submits its form', props: { submit: true }, submits: 1, confirms: 0 },
    { mode: 'confirms', props: {}, submits: 0, confirms: 1 },
  ])('one press of the button that $mode saves once', async ({ props, submits, confirms }) => {
    const { wrapper, confirm, cancel, onSubmit, onConfirm, onCancel } = mountInForm(props)
    await confirm.trigger('click')
    expect([onSubmit.mock.calls.length, onConfirm.mock.calls.length]).toEqual([submits, confirms])

    // Cancel never submits the form it sits in.
    await cancel.trigger('click')
    expect([onSubmit.mock.calls.length, onCancel.mock.calls.length]).toEqual([submits, 1])
    expect(cancel.text()).toBe('Avbryt')
    wrapper.unmount()
  })

  it.each([
    { state: 'idle', props: {}, text: 'Spara', disabled: false },
    { state: 'held back', props: { disabled: true }, text: 'Spara', disabled: true },
    { state: 'busy', props: { busy: true }, text: 'Laddar...', disabled: true },
  ])('reads and holds back as its form says when $state', async ({ props, text, disabled }) => {
    const { wrapper, confirm, onSubmit, onConfirm } = mountInForm({ submit: true, ...props })
    expect(confirm.text()).toBe(text)
    expect(confirm.attributes('disabled') !== undefined).toBe(disabled)
    await confirm.trigger('click')
    expect(onSubmit.mock.calls.length + onConfirm.mock.calls.length).toBe(disabled ? 0 : 1)
    wrapper.unmount()
  })
})
