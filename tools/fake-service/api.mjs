// The REST API under /api, answering from the in-memory state. Every handler
// gets { state, params, query, body, files, token } and answers
// { status, body } (no body for 204).

import { randomBytes } from 'node:crypto'
import { DEMO_PASSWORD } from './seed.mjs'
import { isDate, validate, validationFailure } from './validate.mjs'

const ok = (body, status = 200) => ({ status, body })
const noContent = () => ({ status: 204 })
const notFound = () => ({ status: 404, body: { message: 'Not found.' } })

const RECEIPT_TYPES = ['application/pdf', 'image/jpeg', 'image/png', 'image/gif', 'image/webp']

// --- records as the service answers them (nested `project` resolved on the way out)

function projectRef(state, id) {
  const project = state.projects.find((p) => p.id === id)
  return project ? { id: project.id, name: project.name } : null
}

const withProject = (state, record) => ({
  ...record,
  project: projectRef(state, record.project_id),
})

// Newest first, the order a dated list is usually answered in.
const byDateDesc = (a, b) => b.date.localeCompare(a.date) || b.id - a.id

function dateRangeFilter(query) {
  const errors = {}
  for (const key of ['from', 'to']) {
    if (query[key] !== undefined && !isDate(query[key])) {
      errors[key] = [`The ${key} field must be a valid date.`]
    }
  }
  if (query.project_id !== undefined && !/^\d+$/.test(query.project_id)) {
    errors.project_id = ['The project id field must be an integer.']
  }
  if (Object.keys(errors).length) return { errors }
  const projectId = query.project_id === undefined ? null : Number(query.project_id)
  return {
    keep: (r) =>
      (query.from === undefined || r.date >= query.from) &&
      (query.to === undefined || r.date <= query.to) &&
      (projectId === null || r.project_id === projectId),
  }
}

// --- the four dated or listed resources share one shape of CRUD

const RESOURCES = {
  'time-logs': {
    key: 'timeLogs',
    dated: true,
    create: {
      project_id: { type: 'project', required: true },
      date: { type: 'date', required: true },
      // A timer stopped before its first tick saves 0 minutes.
      minutes: { type: 'int', required: true, min: 0 },
      description: { type: 'text' },
      start_time: { type: 'time' },
      end_time: { type: 'time' },
      is_billable: { type: 'bool' },
    },
    update: {
      project_id: { type: 'project', required: true },
      date: { type: 'date', required: true },
      // An edit is held to at least a minute, the edit field's own lower bound.
      minutes: { type: 'int', required: true, min: 1 },
      description: { type: 'text' },
      start_time: { type: 'time' },
      end_time: { type: 'time' },
      is_billable: { type: 'bool' },
    },
    defaults: { description: null, start_time: null, end_time: null, is_billable: true },
  },
  tasks: {
    key: 'tasks',
    create: {
      title: { type: 'text', required: true },
      project_id: { type: 'project', required: true },
      due_date: { type: 'date' },
    },
    update: {
      title: { type: 'text', required: true },
      project_id: { type: 'project' },
      due_date: { type: 'date' },
    },
    defaults: { due_date: null, is_completed: false },
  },
  expenses: {
    key: 'expenses',
    dated: true,
    create: {
      project_id: { type: 'project' },
      date: { type: 'date', required: true },
      description: { type: 'text', required: true },
      amount: { type: 'decimal', required: true },
      vat_amount: { type: 'decimal' },
      category: { type: 'category' },
      is_billable: { type: 'bool' },
    },
    defaults: {
      project_id: null,
      vat_amount: null,
      category: null,
      is_billable: true,
      receipt_path: null,
    },
  },
  'mileage-logs': {
    key: 'mileageLogs',
    dated: true,
    create: {
      project_id: { type: 'project' },
      date: { type: 'date', required: true },
      from_location: { type: 'text', required: true },
      to_location: { type: 'text', required: true },
      distance_km: { type: 'decimal', required: true },
      purpose: { type: 'text' },
      is_round_trip: { type: 'bool' },
      is_billable: { type: 'bool' },
      rate_per_km: { type: 'decimal', required: true },
    },
    defaults: { project_id: null, purpose: null, is_round_trip: false, is_billable: true },
  },
}

function listRecords(resource, { state, query }) {
  let records = state[resource.key]
  if (resource.dated) {
    const filter = dateRangeFilter(query)
    if (filter.errors) return validationFailure(filter.errors)
    records = records.filter(filter.keep).sort(byDateDesc)
  } else {
    // Tasks: "completed=false" leaves the completed ones out; "true" (show
    // completed) or no key answers them all.
    if (query.completed !== undefined && !['true', 'false', '1', '0'].includes(query.completed)) {
      return validationFailure({ completed: ['The completed field must be true or false.'] })
    }
    const openOnly = query.completed === 'false' || query.completed === '0'
    const projectId = query.project_id ? Number(query.project_id) : null
    records = records.filter(
      (t) => (!openOnly || !t.is_completed) && (projectId === null || t.project_id === projectId),
    )
  }
  return ok(records.map((r) => withProject(state, r)))
}

function createRecord(resource, { state, body }) {
  const { values, errors } = validate(body, resource.create, state)
  if (errors) return validationFailure(errors)
  const record = { id: state.nextId++, ...resource.defaults, ...values }
  state[resource.key].push(record)
  return ok(withProject(state, record), 201)
}

function findRecord(resource, state, id) {
  return state[resource.key].find((r) => r.id === Number(id))
}

function updateRecord(resource, { state, params, body }) {
  const record = findRecord(resource, state, params.id)
  if (!record) return notFound()
  const rules = resource.update ?? resource.create
  const { values, errors } = validate(body, rules, state, { partial: true })
  if (errors) return validationFailure(errors)
  Object.assign(record, values)
  return ok(withProject(state, record))
}

function deleteRecord(resource, { state, params }) {
  const list = state[resource.key]
  const index = list.findIndex((r) => r.id === Number(params.id))
  if (index < 0) return notFound()
  const [record] = list.splice(index, 1)
  if (record.receipt_path) state.receipts.delete(record.receipt_path)
  return noContent()
}

// --- the routes

function login({ state, body }) {
  const { values, errors } = validate(
    body,
    {
      email: { type: 'text', required: true },
      password: { type: 'text', required: true },
      device_name: { type: 'text', required: true },
    },
    state,
  )
  if (errors) return validationFailure(errors)
  // The demo account's password is fixed: this service only ever runs on the
  // loopback address for tests and the local demo.
  if (
    values.email.toLowerCase() !== state.user.email.toLowerCase() ||
    body.password !== DEMO_PASSWORD
  ) {
    return validationFailure({ email: ['The provided credentials are incorrect.'] })
  }
  const token = randomBytes(24).toString('hex')
  state.tokens.set(token, state.user.id)
  return ok({ token, user: state.user })
}

function logout({ state, token }) {
  state.tokens.delete(token)
  return noContent()
}

function getProject({ state, params }) {
  const project = state.projects.find((p) => p.id === Number(params.id))
  return project ? ok(project) : notFound()
}

function stopTimeLog({ state, params, body }) {
  const record = findRecord(RESOURCES['time-logs'], state, params.id)
  if (!record) return notFound()
  const { values, errors } = validate(
    body ?? {},
    { end_time: { type: 'time', required: true } },
    state,
  )
  if (errors) return validationFailure(errors)
  record.end_time = values.end_time
  return ok(withProject(state, record))
}

function toggleTask({ state, params }) {
  const task = findRecord(RESOURCES.tasks, state, params.id)
  if (!task) return notFound()
  task.is_completed = !task.is_completed
  return ok(withProject(state, task))
}

function safeFileName(name) {
  const cleaned = String(name ?? '')
    .replace(/[^A-Za-z0-9._-]+/g, '_')
    .replace(/^[._]+/, '')
  return cleaned.slice(-80) || 'receipt'
}

function uploadReceipt({ state, params, files }) {
  const expense = findRecord(RESOURCES.expenses, state, params.id)
  if (!expense) return notFound()
  const file = files?.find((f) => f.field === 'receipt')
  if (!file || file.data.length === 0) {
    return validationFailure({ receipt: ['The receipt field is required.'] })
  }
  if (expense.receipt_path) state.receipts.delete(expense.receipt_path)
  const path = `receipts/${expense.id}-${safeFileName(file.filename)}`
  // Anything not a document or picture is served back as plain bytes.
  const mimeType = RECEIPT_TYPES.includes(file.mimeType)
    ? file.mimeType
    : 'application/octet-stream'
  state.receipts.set(path, { mimeType, data: file.data })
  expense.receipt_path = path
  return ok(withProject(state, expense))
}

function deleteReceipt({ state, params }) {
  const expense = findRecord(RESOURCES.expenses, state, params.id)
  if (!expense) return notFound()
  if (expense.receipt_path) state.receipts.delete(expense.receipt_path)
  expense.receipt_path = null
  return noContent()
}

const routes = [
  ['POST', '/login', login, { open: true }],
  ['POST', '/logout', logout],
  ['GET', '/user', ({ state }) => ok(state.user)],
  ['GET', '/projects', ({ state }) => ok(state.projects)],
  ['GET', '/projects/:id', getProject],
  ['POST', '/time-logs/:id/stop', stopTimeLog],
  ['PATCH', '/tasks/:id/toggle', toggleTask],
  ['POST', '/expenses/:id/receipt', uploadReceipt],
  ['DELETE', '/expenses/:id/receipt', deleteReceipt],
]
for (const [name, resource] of Object.entries(RESOURCES)) {
  routes.push(
    ['GET', `/${name}`, (ctx) => listRecords(resource, ctx)],
    ['POST', `/${name}`, (ctx) => createRecord(resource, ctx)],
    ['PATCH', `/${name}/:id`, (ctx) => updateRecord(resource, ctx)],
    ['DELETE', `/${name}/:id`, (ctx) => deleteRecord(resource, ctx)],
  )
}

const compiled = routes.map(([method, pattern, handler, options = {}]) => ({
  method,
  // Ids are decimal integers; anything else in their place is not a route.
  regex: new RegExp(`^${pattern.replace(/:id/g, '(?<id>\\d+)')}$`),
  handler,
  open: options.open ?? false,
}))

/** Answers one request to `path` (relative to /api) as { status, body }. */
export function handleApi(state, { method, path, query, headers, body, files }) {
  const matches = compiled.filter((r) => r.regex.test(path))
  if (matches.length === 0) return notFound()
  const route = matches.find((r) => r.method === method)
  if (!route) {
    const message = `The ${method} method is not supported for this route.`
    return { status: 405, body: { message } }
  }

  const token = /^Bearer (.+)$/.exec(headers.authorization ?? '')?.[1]
  const userId = token ? state.tokens.get(token) : undefined
  if (!route.open && userId === undefined) {
    return { status: 401, body: { message: 'Unauthenticated.' } }
  }

  const params = route.regex.exec(path).groups ?? {}
  return route.handler({ state, params, query, body, files, token })
}
