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
    // Thousands set apart by a blank, a no-break space or a narrow one.
    ['1 234,50', 1234.5],
    ['2\u00a0499,00', 2499],
    ['1\u202f234,50', 1234.5],
    ['12 345 678,9', 12345678.9],
    ['-1 234', -1234],
    ['1 234.50', 1234.5],
    ['', ''],
    ['  ', ''],
    // Read as no number, never as an empty field.
    ['49,9,0', NaN],
    ['4x', NaN],
    [',', NaN],
    ['abc', NaN],
    ['12,5%', NaN],
    ['12 34', NaN],
    ['1  234', NaN],
    ['1 2345', NaN],
    ['1,234.50', NaN],
    ['1.234,50', NaN],
  ])('reads %j as %s', (text, value) => {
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

  it('says so while its text reads as no number, and keeps the text', async () => {
    const wrapper = mount(DecimalField, {
      props: {
        modelValue: '',
        'onUpdate:modelValue': (v: number | string | null) => wrapper.setProps({ modelValue: v }),
      },
      attrs: { id: 'amount' },
    })
    const input = wrapper.find<HTMLInputElement>('input#amount')
    const message = () => wrapper.find('.not-a-number')

    await input.setValue('12,5%')
    expect(wrapper.props('modelValue')).toBeNaN()
    expect(input.element.value).toBe('12,5%')
    expect(input.attributes('aria-invalid')).toBe('true')
    expect(message().text()).toBe('Inte ett tal – rätta det för att kunna spara')

    await input.setValue('1 234,50')
    expect(wrapper.props('modelValue')).toBe(1234.5)
    expect(input.attributes('aria-invalid')).toBeUndefined()
    expect(message().exists()).toBe(false)
  })
})
