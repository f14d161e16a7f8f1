import { readServiceDecimal } from '../service/records'

// Numbers come in two ways. A user types them the Swedish way, as amounts are
// shown ("1 049,90"): a decimal comma or point and blanks between the
// thousands; they are read here. The service writes decimals as text with a
// point ("1049.90"), read by its own reader. Neither takes an exponent or
// anything that is not finite: JSON writes such a number as null, which the
// service takes as clearing the field.

/**
 * What a number field holds: the number its text reads as; the service's own
 * value (a number, decimal text or null) until the user types; an empty text
 * once emptied; and NaN while the text reads as no number, so that it is
 * never taken for an empty field.
 */
export type NumberFieldValue = number | string | null

// Digits with an optional sign, the whole part either plain or in groups of
// three set apart by a blank, a no-break space or a narrow no-break space, and
// one decimal comma or point. "49," reads while it is being typed.
const typedNumber = /^([+-]?)(\d+|\d{1,3}(?:[ \u00a0\u202f]\d{3})+)?(?:[.,](\d*))?$/
const groupSeparators = /[ \u00a0\u202f]/g

// A krona amount has öre and no finer part: "1.234" is a thousand and more
// written with a point, never 1,23 kr.
const kronorDecimals = 2

/**
 * The number a user typed, with `kronor` for a krona amount (at most two
 * decimals); an empty text when it is blank; NaN when it reads as no number.
 */
export function readTypedNumber(text: string, { kronor = false } = {}): number | '' {
  const trimmed = text.trim()
  if (trimmed === '') return ''
  const parts = typedNumber.exec(trimmed)
  if (!parts) return NaN
  const [, sign, whole = '', decimals = ''] = parts
  if (whole === '' && decimals === '') return NaN
  if (kronor && decimals.length > kronorDecimals) return NaN
  const value = Number(`${sign}${whole.replace(groupSeparators, '') || '0'}.${decimals || '0'}`)
  return Number.isFinite(value) ? value : NaN
}

/** A stored amount, distance or rate: 0 when it does not read as a decimal number. */
export function storedNumber(value: unknown): number {
  return readServiceDecimal(value) ?? 0
}

/** A field's value that was typed as a text that reads as no number. */
export function isNotANumber(value: NumberFieldValue): boolean {
  return typeof value === 'number' && Number.isNaN(value)
}

/**
 * Whether a field holds a number other than 0, typed or as the service sent
 * it: an empty field, an unreadable text and 0 hold an add back alike.
 */
export function holdsNonZeroNumber(value: NumberFieldValue): boolean {
  const number = readServiceDecimal(value)
  return number !== null && number !== 0
}

/**
 * What a number field sends: its number, or the service's value unchanged;
 * an empty text once emptied. Never null, which would clear the stored value.
 */
export function numberToSend(value: NumberFieldValue): number | string {
  return value ?? ''
}
