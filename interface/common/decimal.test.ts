import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import DecimalField from './DecimalField.vue'
import { readDecimal } from './decimal'

describe('readDecimal', () => {
  it.each([
    ['49,90', 49.9],
    ['49.90', 49.9],
    [' 12,345 ', 12.345],
    [',5', 0.5],
    ['49,', 49],
    ['-5', -5],
    ['0,00', 0],
    ['1e3', 1000],
    ['', ''],
    ['  ', ''],
    ['49,9,0', ''],
    ['1 049,90', ''],
    ['4x', ''],
    [',', ''],
  ])('reads %j as %j', (text, value) => {
    expect(readDecimal(text)).toBe(value)
  })
})

describe('DecimalField', () => {
  it('keeps the text while typing and takes a value set from outside', async () => {
    const value = ref<number | string | null>('99.999')
    const Host = defineComponent({
      setup: () => () =>
        h(DecimalField, {
          modelValue: value.value,
          'onUpdate:modelValue': (v) => (value.value = v),
        }),
    })
    const wrapper = mount(Host)
    const input = wrapper.find<HTMLInputElement>('input')
    expect(input.element.value).toBe('99.999')

    await input.setValue('49,')
    expect([value.value, input.element.value]).toEqual([49, '49,'])
    await input.setValue('49,9')
    expect([value.value, input.element.value]).toEqual([49.9, '49,9'])

    value.value = ''
    await wrapper.vm.$nextTick()
    expect(input.element.value).toBe('')
    value.value = 25
    await wrapper.vm.$nextTick()
    expect(input.element.value).toBe('25')
  })
})
