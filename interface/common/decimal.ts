// Amounts are shown the Swedish way, "1 049,90 kr", so a decimal comma and
// blanks between the thousands are what a Swedish user types; the service
// takes the number with a point.
const plainText = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?$/
// A blank, a no-break space or a narrow no-break space between groups of
// three digits, as a Swedish amount is written and copied.
const groupedText = /^[+-]?\d{1,3}([ \u00a0\u202f]\d{3})+([.,]\d*)?$/
const groupSeparators = /[ \u00a0\u202f]/g

/**
 * What a typed decimal field holds: the number it reads as, with a comma or a
 * point before the decimals; an empty value when it is empty; and NaN when
 * the text reads as no number, so that it is never taken for an empty field.
 */
export function readDecimal(text: string): number | '' {
  const trimmed = text.trim()
  if (trimmed === '') return ''
  if (plainText.test(trimmed)) return Number(trimmed.replace(',', '.'))
  if (groupedText.test(trimmed)) {
    return Number(trimmed.replace(groupSeparators, '').replace(',', '.'))
  }
  return NaN
}

/** A field's value that was typed as a text that reads as no number. */
export function isNotANumber(value: unknown): boolean {
  return typeof value === 'number' && Number.isNaN(value)
}
