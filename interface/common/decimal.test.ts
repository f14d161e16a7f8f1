import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import DecimalField from './DecimalField.vue'
import { readServiceDecimal } from '../service/records'
import { readTypedNumber, type NumberFieldValue } from './decimal'

// What each reader makes of a text: typed into a distance, typed into a
// krona amount (two decimals at most), and sent by the service. NaN is a
// typed text that reads as no number; null a service text that reads as none.
const no = NaN
const nines = '9'.repeat(400)
describe.each([
  // Today's bookings: a comma or a point, blanks between the thousands.
  ['49,90', 49.9, 49.9, null],
  ['49.90', 49.9, 49.9, 49.9],
  ['1 234,50', 1234.5, 1234.5, null],
  ['2\u00a0499,00', 2499, 2499, null],
  ['1\u202f234,50', 1234.5, 1234.5, null],
  ['12 345 678,9', 12345678.9, 12345678.9, null],
  ['1 234.50', 1234.5, 1234.5, null],
  ['-1 234', -1234, -1234, null],
  ['-5', -5, -5, -5],
  ['+5', 5, 5, null],
  ['0,00', 0, 0, null],
  ['  12 ', 12, 12, 12],
  [' 12.5 ', 12.5, 12.5, 12.5],
  // Typing under way: a lone separator at either end.
  [',5', 0.5, 0.5, null],
  ['49,', 49, 49, null],
  // A third decimal is a distance's, never a krona amount's.
  ['1.234', 1.234, no, 1.234],
  ['12,345', 12.345, no, null],
  ['99.999', 99.999, no, 99.999],
  // No exponents and nothing that is not finite.
  ['1e3', no, no, null],
  ['1e400', no, no, null],
  ['1E-2', no, no, null],
  ['Infinity', no, no, null],
  ['-Infinity', no, no, null],
  ['NaN', no, no, null],
  [nines, no, no, null],
  ['0x10', no, no, null],
  // Thousands are set apart by blanks only, and once per group of three.
  ['1.234,50', no, no, null],
  ['1,234.50', no, no, null],
  ['49,9,0', no, no, null],
  ['12 34', no, no, null],
  ['1  234', no, no, null],
  ['1 2345', no, no, null],
  ['1 234 50', no, no, null],
  // Not numbers at all.
  [',', no, no, null],
  ['-', no, no, null],
  ['4x', no, no, null],
  ['abc', no, no, null],
  ['12,5%', no, no, null],
  ['18,5 kr', no, no, null],
])('%j', (text, typed, kronor, sent) => {
  it(`reads as ${typed} typed, ${kronor} in kronor, ${sent} from the service`, () => {
    expect(readTypedNumber(text)).toBe(typed)
    expect(readTypedNumber(text, { kronor: true })).toBe(kronor)
    expect(readServiceDecimal(text)).toBe(sent)
  })
})

describe('the readers of empty values and of what is no text', () => {
  it.each(['', '  ', '\u00a0'])('reads the blank %j as an empty field', (text) => {
    expect(readTypedNumber(text)).toBe('')
    expect(readTypedNumber(text, { kronor: true })).toBe('')
    expect(readServiceDecimal(text)).toBeNull()
  })

  it.each([
    [12.5, 12.5],
    [0, 0],
    [Infinity, null],
    [NaN, null],
    [null, null],
    [undefined, null],
    [{ amount: 1 }, null],
  ])('reads the service value %s as %s', (value, read) => {
    expect(readServiceDecimal(value)).toBe(read)
  })
})

describe('DecimalField', () => {
  it('keeps the text while typing and takes a value set from outside', async () => {
    const value = ref<NumberFieldValue>('99.999')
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
        'onUpdate:modelValue': (v: NumberFieldValue) => wrapper.setProps({ modelValue: v }),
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
