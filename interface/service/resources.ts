import { apiConfig, apiRequest, setToken, withinTimeLimit } from './client'
import { sendWithProgress } from './progressRequest'
import { checkedBody, exactId, readRecords, withNumbers } from './records'
import type {
  DateRangeQuery,
  ExpenseBody,
  ExpenseRecord,
  LoginBody,
  LoginResponse,
  MileageLogBody,
  MileageLogRecord,
  ProjectRecord,
  TaskBody,
  TaskQuery,
  TaskRecord,
  TimeLogCreateBody,
  TimeLogRecord,
  TimeLogStopBody,
  TimeLogUpdateBody,
  UserRecord,
} from './types'

/** Appends "?" and the written keys, or nothing when no key was written. */
function withQuery(path: string, pairs: [string, string | null][]): string {
  const query = new URLSearchParams()
  for (const [key, value] of pairs) if (value !== null) query.append(key, value)
  const text = query.toString()
  return text ? `${path}?${text}` : path
}

function dateRangePath(path: string, query: DateRangeQuery = {}): string {
  return withQuery(path, [
    ['from', query.from ? query.from : null],
    ['to', query.to ? query.to : null],
    ['project_id', query.project_id ? exactId(query.project_id) : null],
  ])
}

function taskPath(query: TaskQuery = {}): string {
  return withQuery('/tasks', [
    ['completed', typeof query.completed === 'boolean' ? String(query.completed) : null],
    ['project_id', query.project_id ? exactId(query.project_id) : null],
  ])
}

// The fields of each record that the views count or compare as numbers.
const userNumbers = ['timer_round_to_minutes', 'default_mileage_rate']
const timeLogNumbers = ['minutes']
const projectIdOnly = ['project_id']
const tripNumbers = ['distance_km', 'rate_per_km', 'project_id']

const readUser = (user: UserRecord) => withNumbers(user, userNumbers)

export const authApi = {
  async login(email: string, password: string): Promise<LoginResponse> {
    const body: LoginBody = { email, password, device_name: 'Tallyra Desktop' }
    const answer = await apiRequest<LoginResponse>('POST', '/login', body)
    setToken(answer.token ?? null)
    return { ...answer, user: readUser(answer.user) }
  },

  async logout(): Promise<void> {
    try {
      await apiRequest('POST', '/logout')
    } finally {
      setToken(null)
    }
  },

  getUser: async () => readUser(await apiRequest<UserRecord>('GET', '/user')),
}

export const projectsApi = {
  list: async () => readRecords<ProjectRecord>(await apiRequest('GET', '/projects')),
  get: async (id: number) => apiRequest<ProjectRecord>('GET', `/projects/${exactId(id)}`),
}

export const timeLogsApi = {
  list: async (query?: DateRangeQuery) =>
    readRecords<TimeLogRecord>(
      await apiRequest('GET', dateRangePath('/time-logs', query)),
      timeLogNumbers,
    ),
  create: async (body: TimeLogCreateBody) => apiRequest('POST', '/time-logs', checkedBody(body)),
  update: async (id: number, body: TimeLogUpdateBody) =>
    apiRequest('PATCH', `/time-logs/${exactId(id)}`, body),
  delete: async (id: number) => apiRequest('DELETE', `/time-logs/${exactId(id)}`),
  stop: async (id: number, endTime: string) => {
    const body: TimeLogStopBody = { end_time: endTime }
    return apiRequest('POST', `/time-logs/${exactId(id)}/stop`, body)
  },
}

export const tasksApi = {
  list: async (query?: TaskQuery) =>
    readRecords<TaskRecord>(await apiRequest('GET', taskPath(query)), projectIdOnly),
  create: async (body: TaskBody) => apiRequest('POST', '/tasks', checkedBody(body)),
  update: async (id: number, body: TaskBody) =>
    apiRequest('PATCH', `/tasks/${exactId(id)}`, checkedBody(body)),
  delete: async (id: number) => apiRequest('DELETE', `/tasks/${exactId(id)}`),
  toggle: async (id: number) => apiRequest('PATCH', `/tasks/${exactId(id)}/toggle`),
}

export const expensesApi = {
  list: async (query?: DateRangeQuery) =>
    readRecords<ExpenseRecord>(
      await apiRequest('GET', dateRangePath('/expenses', query)),
      projectIdOnly,
    ),
  create: async (body: ExpenseBody) =>
    apiRequest<ExpenseRecord>('POST', '/expenses', checkedBody(body)),
  update: async (id: number, body: ExpenseBody) =>
    apiRequest('PATCH', `/expenses/${exactId(id)}`, checkedBody(body)),
  delete: async (id: number) => apiRequest('DELETE', `/expenses/${exactId(id)}`),

  /**
   * Uploads a receipt through the web view itself, whatever the base URL:
   * the shell's HTTP facility is not used for files. The web view's
   * XMLHttpRequest tells of each piece sent, so a slow upload that keeps
   * moving is not taken for a silent one.
   */
  async uploadReceipt(id: number, file: File): Promise<unknown> {
    const path = `/expenses/${exactId(id)}/receipt`
    const form = new FormData()
    form.append('receipt', file)
    return withinTimeLimit(async (signal, moved) => {
      const request = {
        method: 'POST',
        url: `${apiConfig.baseUrl}${path}`,
        headers: {
          Authorization: `Bearer ${apiConfig.token ?? ''}`,
          Accept: 'application/json',
        },
        body: form,
      }
      const answer = await sendWithProgress(request, signal, moved)
      if (answer.status < 200 || answer.status > 299) throw new Error('Failed to upload receipt')
      return JSON.parse(answer.text) as unknown
    })
  },

  deleteReceipt: async (id: number) => apiRequest('DELETE', `/expenses/${exactId(id)}/receipt`),
}

export const mileageApi = {
  list: async (query?: DateRangeQuery) =>
    readRecords<MileageLogRecord>(
      await apiRequest('GET', dateRangePath('/mileage-logs', query)),
      tripNumbers,
    ),
  create: async (body: MileageLogBody) => apiRequest('POST', '/mileage-logs', checkedBody(body)),
  update: async (id: number, body: MileageLogBody) =>
    apiRequest('PATCH', `/mileage-logs/${exactId(id)}`, checkedBody(body)),
  delete: async (id: number) => apiRequest('DELETE', `/mileage-logs/${exactId(id)}`),
}
