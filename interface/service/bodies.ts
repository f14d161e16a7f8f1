import type {
  ExpenseBody,
  MileageLogBody,
  TaskBody,
  TimeLogCreateBody,
  TimeLogUpdateBody,
} from './types'

// The service reads bodies in a fixed key order, and an optional field that
// the form left empty must be left out rather than sent as null: an edit
// never clears an optional field on the service.

type Entry = readonly [key: string, value: unknown, kind?: 'optional']

/** Empty text, null, 0 or false: an optional field is left out. */
export function isEmptyValue(value: unknown): boolean {
  return value === undefined || value === null || value === '' || value === 0 || value === false
}

function writeBody<T>(entries: Entry[]): T {
  const body: Record<string, unknown> = {}
  for (const [key, value, kind] of entries) {
    // JSON writes a number that is not finite as null, which clears the
    // stored value or books the record without it: such a body is not sent.
    if (typeof value === 'number' && !Number.isFinite(value)) {
      throw new RangeError(`${key} holds no number; nothing was sent`)
    }
    if (kind === 'optional' && isEmptyValue(value)) continue
    body[key] = value
  }
  return body as T
}

type Maybe<T> = T | null | undefined

/** A period saved from the timer. */
export function timerEntryBody(fields: {
  project_id: number
  date: string
  minutes: number
  end_time: string
  is_billable: boolean
  description: string
  start_time?: Maybe<string>
}): TimeLogCreateBody {
  return writeBody([
    ['project_id', fields.project_id],
    ['date', fields.date],
    ['minutes', fields.minutes],
    ['end_time', fields.end_time],
    ['is_billable', fields.is_billable],
    ['description', fields.description],
    ['start_time', fields.start_time, 'optional'],
  ])
}

/** A time entry typed in by hand. */
export function manualEntryBody(fields: {
  project_id: number
  date: string
  minutes: number
  description?: Maybe<string>
  is_billable: boolean
}): TimeLogCreateBody {
  return writeBody([
    ['project_id', fields.project_id],
    ['date', fields.date],
    ['minutes', fields.minutes],
    ['description', fields.description, 'optional'],
    ['is_billable', fields.is_billable],
  ])
}

export function timeLogUpdateBody(fields: {
  minutes: number | string
  description?: Maybe<string>
}): TimeLogUpdateBody {
  return writeBody([
    ['minutes', fields.minutes],
    ['description', fields.description, 'optional'],
  ])
}

/** A task; `project_id` is sent even when null, which clears the project. */
export function taskBody(fields: {
  title: string
  project_id: number | null
  due_date?: Maybe<string>
}): TaskBody {
  return writeBody([
    ['title', fields.title],
    ['project_id', fields.project_id],
    ['due_date', fields.due_date, 'optional'],
  ])
}

export interface ExpenseFields {
  project_id?: Maybe<number>
  date: string
  description: string
  amount: number | string
  vat_amount?: Maybe<number | string>
  category?: Maybe<string>
  is_billable: boolean
}

export function expenseCreateBody(fields: ExpenseFields): ExpenseBody {
  return writeBody([
    ['project_id', fields.project_id, 'optional'],
    ['date', fields.date],
    ['description', fields.description],
    ['amount', fields.amount],
    ['vat_amount', fields.vat_amount, 'optional'],
    ['category', fields.category, 'optional'],
    ['is_billable', fields.is_billable],
  ])
}

export function expenseUpdateBody(fields: ExpenseFields): ExpenseBody {
  return writeBody([
    ['description', fields.description],
    ['amount', fields.amount],
    ['vat_amount', fields.vat_amount, 'optional'],
    ['category', fields.category, 'optional'],
    ['is_billable', fields.is_billable],
    ['date', fields.date],
    ['project_id', fields.project_id, 'optional'],
  ])
}

export interface MileageFields {
  project_id?: Maybe<number>
  date: string
  from_location: string
  to_location: string
  distance_km: number | string
  purpose?: Maybe<string>
  is_round_trip: boolean
  is_billable: boolean
  rate_per_km: number | string
}

export function mileageCreateBody(fields: MileageFields): MileageLogBody {
  return writeBody([
    ['project_id', fields.project_id, 'optional'],
    ['date', fields.date],
    ['from_location', fields.from_location],
    ['to_location', fields.to_location],
    ['distance_km', fields.distance_km],
    ['purpose', fields.purpose, 'optional'],
    ['is_round_trip', fields.is_round_trip],
    ['is_billable', fields.is_billable],
    ['rate_per_km', fields.rate_per_km],
  ])
}

export function mileageUpdateBody(fields: MileageFields): MileageLogBody {
  return writeBody([
    ['from_location', fields.from_location],
    ['to_location', fields.to_location],
    ['distance_km', fields.distance_km],
    ['purpose', fields.purpose, 'optional'],
    ['is_round_trip', fields.is_round_trip],
    ['is_billable', fields.is_billable],
    ['rate_per_km', fields.rate_per_km],
    ['date', fields.date],
    ['project_id', fields.project_id, 'optional'],
  ])
}
