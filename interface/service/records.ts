// Reading the service's answers: a list keeps only the elements that are
// records, and numbers that the service writes as decimal text are read as
// numbers where the interface counts or compares with them. The views read
// the decimals they show with the same reader.

type Fields = Record<string, unknown>

const serviceDecimal = /^\s*-?\d+(\.\d+)?\s*$/

/**
 * A decimal number as the service sends it: a finite JSON number, or text
 * such as "189.00"; null for anything else.
 */
export function readServiceDecimal(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value !== 'string' || !serviceDecimal.test(value)) return null
  const read = Number(value)
  return Number.isFinite(read) ? read : null
}

/** A number, or decimal text read as one; anything else as it came. */
function readNumber(value: unknown): unknown {
  return typeof value === 'string' ? (readServiceDecimal(value) ?? value) : value
}

/** A record's id: an integer, or integer text read as one; otherwise none. */
function readId(value: unknown): number | null {
  const id = readNumber(value)
  return typeof id === 'number' && Number.isInteger(id) ? id : null
}

function isFields(value: unknown): value is Fields {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
}

/**
 * `record` with each of `numbers` that it has read as a number; a value that
 * is no record (an answer without a user) stays as it came.
 */
export function withNumbers<T>(record: T, numbers: readonly string[]): T {
  if (!isFields(record)) return record
  const read: Fields = { ...(record as Fields) }
  for (const field of numbers) if (field in read) read[field] = readNumber(read[field])
  return read as T
}

/**
 * The records of a list answer, in the service's order. An element that is
 * not an object with an integer id is left out rather than break the view
 * that shows the list.
 */
export function readRecords<T>(answer: unknown, numbers: readonly string[] = []): T[] {
  if (!Array.isArray(answer)) throw new TypeError('The service answered no list')
  const records: T[] = []
  for (const element of answer) {
    if (!isFields(element)) continue
    const id = readId(element.id)
    if (id === null) continue
    records.push(withNumbers({ ...element, id }, numbers) as T)
  }
  return records
}

/**
 * Ids beyond 2^53 do not survive JSON parsing: the number held may be another
 * record's id. Such an id is shown but never sent.
 */
export function exactId(id: number): string {
  if (!Number.isSafeInteger(id)) {
    throw new RangeError(
      'An id from the service is too large to be used exactly; the request was not sent',
    )
  }
  return String(id)
}

/** `body` after checking the project id it names, if any. */
export function checkedBody<T extends object>(body: T): T {
  const projectId = (body as Fields).project_id
  if (typeof projectId === 'number') exactId(projectId)
  return body
}
