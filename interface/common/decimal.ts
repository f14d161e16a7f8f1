// Amounts are shown the Swedish way, "1 049,90 kr", so a decimal comma is what
// a Swedish user types; the service takes the number with a point.
const decimalText = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?$/

/**
 * What a typed decimal field holds: the number it reads as, with a comma or a
 * point before the decimals, or an empty value when it is empty or reads as no
 * number, as a number field of the web view gives.
 */
export function readDecimal(text: string): number | '' {
  const trimmed = text.trim()
  return decimalText.test(trimmed) ? Number(trimmed.replace(',', '.')) : ''
}
