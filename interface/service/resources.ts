import { apiConfig, apiRequest, setToken } from './client'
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
    ['project_id', query.project_id ? String(query.project_id) : null],
  ])
}

function taskPath(query: TaskQuery = {}): string {
  return withQuery('/tasks', [
    ['completed', typeof query.completed === 'boolean' ? String(query.completed) : null],
    ['project_id', query.project_id ? String(query.project_id) : null],
  ])
}

export const authApi = {
  async login(email: string, password: string): Promise<LoginResponse> {
    const body: LoginBody = { email, password, device_name: 'Tallyra Desktop' }
    const answer = await apiRequest<LoginResponse>('POST', '/login', body)
    setToken(answer.token ?? null)
    return answer
  },

  async logout(): Promise<void> {
    try {
      await apiRequest('POST', '/logout')
    } finally {
      setToken(null)
    }
  },

  getUser: () => apiRequest<UserRecord>('GET', '/user'),
}

export const projectsApi = {
  list: () => apiRequest<ProjectRecord[]>('GET', '/projects'),
  get: (id: number) => apiRequest<ProjectRecord>('GET', `/projects/${id}`),
}

export const timeLogsApi = {
  list: (query?: DateRangeQuery) =>
    apiRequest<TimeLogRecord[]>('GET', dateRangePath('/time-logs', query)),
  create: (body: TimeLogCreateBody) => apiRequest('POST', '/time-logs', body),
  update: (id: number, body: TimeLogUpdateBody) => apiRequest('PATCH', `/time-logs/${id}`, body),
  delete: (id: number) => apiRequest('DELETE', `/time-logs/${id}`),
  stop: (id: number, endTime: string) => {
    const body: TimeLogStopBody = { end_time: endTime }
    return apiRequest('POST', `/time-logs/${id}/stop`, body)
  },
}

export const tasksApi = {
  list: (query?: TaskQuery) => apiRequest<TaskRecord[]>('GET', taskPath(query)),
  create: (body: TaskBody) => apiRequest('POST', '/tasks', body),
  update: (id: number, body: TaskBody) => apiRequest('PATCH', `/tasks/${id}`, body),
  delete: (id: number) => apiRequest('DELETE', `/tasks/${id}`),
  toggle: (id: number) => apiRequest('PATCH', `/tasks/${id}/toggle`),
}

export const expensesApi = {
  list: (query?: DateRangeQuery) =>
    apiRequest<ExpenseRecord[]>('GET', dateRangePath('/expenses', query)),
  create: (body: ExpenseBody) => apiRequest<ExpenseRecord>('POST', '/expenses', body),
  update: (id: number, body: ExpenseBody) => apiRequest('PATCH', `/expenses/${id}`, body),
  delete: (id: number) => apiRequest('DELETE', `/expenses/${id}`),

  /**
   * Uploads a receipt through the web view's own fetch, whatever the base
   * URL: the shell's HTTP facility is not used for files.
   */
  async uploadReceipt(id: number, file: File): Promise<unknown> {
    const form = new FormData()
    form.append('receipt', file)
    const response = await globalThis.fetch(`${apiConfig.baseUrl}/expenses/${id}/receipt`, {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${apiConfig.token ?? ''}`,
        Accept: 'application/json',
      },
      body: form,
    })
    if (!response.ok) throw new Error('Failed to upload receipt')
    return JSON.parse(await response.text())
  },

  deleteReceipt: (id: number) => apiRequest('DELETE', `/expenses/${id}/receipt`),
}

export const mileageApi = {
  list: (query?: DateRangeQuery) =>
    apiRequest<MileageLogRecord[]>('GET', dateRangePath('/mileage-logs', query)),
  create: (body: MileageLogBody) => apiRequest('POST', '/mileage-logs', body),
  update: (id: number, body: MileageLogBody) => apiRequest('PATCH', `/mileage-logs/${id}`, body),
  delete: (id: number) => apiRequest('DELETE', `/mileage-logs/${id}`),
}
