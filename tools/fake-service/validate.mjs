// Field checks in the shape the real service answers them: 422 with a
// `message` and an `errors` object of field name -> list of texts.

const CATEGORIES = ['travel', 'food', 'equipment', 'software', 'office', 'other']

function isDate(value) {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false
  const parsed = new Date(`${value}T00:00:00Z`)
  return !Number.isNaN(parsed.getTime()) && parsed.toISOString().startsWith(value)
}

const isDecimal = (value) =>
  (typeof value === 'number' && Number.isFinite(value)) ||
  (typeof value === 'string' && /^-?\d+(\.\d+)?$/.test(value.trim()))

const label = (field) => field.replaceAll('_', ' ')

// Each check answers an error text, or null when the value passes.
const checks = {
  text: (v, f) => (typeof v === 'string' ? null : `The ${label(f)} field must be a string.`),
  date: (v, f) => (isDate(v) ? null : `The ${label(f)} field must be a valid date.`),
  time: (v, f) =>
    typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v)
      ? null
      : `The ${label(f)} field must be a time written HH:MM.`,
  bool: (v, f) => (typeof v === 'boolean' ? null : `The ${label(f)} field must be true or false.`),
  int: (v, f, rule) => {
    if (!Number.isInteger(v)) return `The ${label(f)} field must be an integer.`
    return v < (rule.min ?? 0) ? `The ${label(f)} field must be at least ${rule.min ?? 0}.` : null
  },
  decimal: (v, f) =>
    isDecimal(v) && Number(v) >= 0 ? null : `The ${label(f)} field must be a number of at least 0.`,
  category: (v, f) => (CATEGORIES.includes(v) ? null : `The selected ${label(f)} is invalid.`),
  project: (v, f, _rule, state) =>
    Number.isInteger(v) && state.projects.some((p) => p.id === v)
      ? null
      : `The selected ${label(f)} is invalid.`,
}

const isEmpty = (v) => v === undefined || v === null || (typeof v === 'string' && v.trim() === '')

/**
 * Checks `body` against `rules` ({ field: { type, required, min } }). With
 * `partial` (an update) only the fields present are checked, but a required
 * field that is present must still hold a value. Answers the accepted values
 * (text trimmed, decimal text kept as sent) and the errors, if any.
 */
export function validate(body, rules, state, { partial = false } = {}) {
  const values = {}
  const errors = {}
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    return { values, errors: { body: ['The request body must be a JSON object.'] } }
  }
  for (const [field, rule] of Object.entries(rules)) {
    if (partial && !(field in body)) continue
    const value = body[field]
    if (isEmpty(value)) {
      if (rule.required) errors[field] = [`The ${label(field)} field is required.`]
      else if (field in body) values[field] = null
      continue
    }
    const error = checks[rule.type](value, field, rule, state)
    if (error) errors[field] = [error]
    else values[field] = typeof value === 'string' && rule.type === 'text' ? value.trim() : value
  }
  return { values, errors: Object.keys(errors).length ? errors : null }
}

export function validationFailure(errors) {
  const texts = Object.values(errors).flat()
  const more = texts.length - 1
  const message = more ? `${texts[0]} (and ${more} more error${more > 1 ? 's' : ''})` : texts[0]
  return { status: 422, body: { message, errors } }
}

export { isDate }
