// The service's records and the bodies and queries the interface sends, as
// they travel in JSON (snake_case names).

/** The signed-in user; the interface reads only the fields named here. */
export interface UserRecord {
  timer_round_to_minutes?: number
  default_mileage_rate?: number
  [field: string]: unknown
}

export interface LoginResponse {
  token?: string
  user: UserRecord
}

export interface CustomerRef {
  name: string
}

export interface ProjectRef {
  name: string
}

export interface ProjectRecord {
  id: number
  name: string
  customer?: CustomerRef | null
}

export interface TimeLogRecord {
  id: number
  date: string
  minutes: number
  description: string | null
  project?: ProjectRef | null
}

export interface TaskRecord {
  id: number
  title: string
  project_id: number | null
  due_date?: string | null
  is_completed: boolean
  project?: ProjectRef | null
}

export type ExpenseCategory = 'travel' | 'food' | 'equipment' | 'software' | 'office' | 'other'

export interface ExpenseRecord {
  id: number
  date: string
  description: string
  amount: number | string
  vat_amount: number | string | null
  category: ExpenseCategory | string | null
  is_billable: boolean
  project_id: number | null
  project?: ProjectRef | null
  receipt_path: string | null
}

export interface MileageLogRecord {
  id: number
  date: string
  from_location: string
  to_location: string
  distance_km: number
  rate_per_km: number
  purpose?: string | null
  is_round_trip: boolean
  is_billable: boolean
  project_id: number | null
  project?: ProjectRef | null
}

export interface LoginBody {
  email: string
  password: string
  device_name: string
}

export interface TimeLogCreateBody {
  project_id: number
  date: string
  minutes: number
  end_time?: string
  is_billable: boolean
  description?: string
  start_time?: string
}

export interface TimeLogUpdateBody {
  minutes: number | string
  description?: string
}

export interface TimeLogStopBody {
  end_time: string
}

export interface TaskBody {
  title: string
  project_id: number | null
  due_date?: string
}

export interface ExpenseBody {
  project_id?: number
  date: string
  description: string
  amount: number | string
  vat_amount?: number | string
  category?: string
  is_billable: boolean
}

export interface MileageLogBody {
  project_id?: number
  date: string
  from_location: string
  to_location: string
  distance_km: number | string
  purpose?: string
  is_round_trip: boolean
  is_billable: boolean
  rate_per_km: number | string
}

export interface DateRangeQuery {
  from?: string
  to?: string
  project_id?: number
}

export interface TaskQuery {
  completed?: boolean
  project_id?: number
}
