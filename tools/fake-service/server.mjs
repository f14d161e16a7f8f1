// A stand-in for the time-reporting service's REST API, held in memory, for the
// local demo and the end-to-end and desktop tests. It listens on the loopback
// address only.
//
//   node tools/fake-service/server.mjs [--port 8787]
//     prints "Fake service at http://127.0.0.1:8787 (API http://127.0.0.1:8787/api)"
//     and runs until killed. Demo account: demo@tallyra.test / demo1234.
//
//   import { startFakeService } from './tools/fake-service/server.mjs'
//   const service = await startFakeService({ port: 0 }) // 0: any free port
//   service.apiUrl            -> "http://127.0.0.1:<port>/api"
//   service.requests          -> [{ method, path, query, headers, body }] as received
//   service.failNext({ status: 500, body: { message: 'Boom' } }) // or { drop: true }
//     (queued; each answers one request in place of the API; a text body goes out
//     as HTML; a 200 with a body of your own stands in for a normal answer)
//   service.state.user.timer_round_to_minutes = 5
//   service.reset()
//   await service.close()
//
// The same controls over HTTP, for tests in another process:
//   GET    /__control/requests        the received requests (control calls and preflights left out)
//   DELETE /__control/requests        forget them
//   POST   /__control/fail-next       { status, body } or { drop: true }; optional
//                                     { method, path } limit it to one request kind
//   POST   /__control/reset           seed data, no sign-ins, no requests, no failures
//   GET    /__control/state           the data as it stands
//   GET    /__control/user            the demo user's record
//   POST   /__control/user            merge fields into it, e.g. { "default_mileage_rate": 0 }
//
// Uploaded receipts are served back at /storage/<receipt_path>, so the web-site
// base (the API base without "/api") followed by "/storage/" and the path works.

import http from 'node:http'
import { pathToFileURL } from 'node:url'
import { parseArgs } from 'node:util'
import busboy from 'busboy'
import { handleApi } from './api.mjs'
import { seedState } from './seed.mjs'

export { DEMO_EMAIL, DEMO_PASSWORD } from './seed.mjs'

export const DEFAULT_PORT = 8787
const MAX_JSON_BYTES = 1024 * 1024
const MAX_RECEIPT_BYTES = 10 * 1024 * 1024

// The program's own page origin, and pages served from the loopback address by
// the end-to-end tests.
function isAllowedOrigin(origin) {
  if (origin === 'app://localhost') return true
  try {
    const url = new URL(origin)
    return (
      ['http:', 'https:'].includes(url.protocol) &&
      ['127.0.0.1', 'localhost'].includes(url.hostname)
    )
  } catch {
    return false
  }
}

function corsHeaders(origin) {
  return origin && isAllowedOrigin(origin)
    ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' }
    : {}
}

const PREFLIGHT_HEADERS = {
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type, Accept',
  'Access-Control-Max-Age': '600',
}

class HttpError extends Error {
  constructor(status, message) {
    super(message)
    this.status = status
  }
}

async function readJson(req) {
  const chunks = []
  let size = 0
  // Read to the end even past the limit, so the 413 reaches the client.
  for await (const chunk of req) {
    size += chunk.length
    if (size <= MAX_JSON_BYTES) chunks.push(chunk)
  }
  if (size > MAX_JSON_BYTES) throw new HttpError(413, 'The request body is too large.')
  const text = Buffer.concat(chunks).toString('utf8')
  if (text.trim() === '') return null
  try {
    return JSON.parse(text)
  } catch {
    throw new HttpError(400, 'The request body is not valid JSON.')
  }
}

function readMultipart(req) {
  return new Promise((resolve, reject) => {
    let parser
    try {
      parser = busboy({
        headers: req.headers,
        limits: { fileSize: MAX_RECEIPT_BYTES, files: 5, fields: 20 },
      })
    } catch {
      reject(new HttpError(400, 'The multipart body is malformed.'))
      return
    }
    const fields = {}
    const pending = []
    let tooLarge = false
    parser.on('field', (name, value) => {
      fields[name] = value
    })
    parser.on('file', (field, stream, { filename, mimeType }) => {
      const chunks = []
      stream.on('data', (chunk) => chunks.push(chunk))
      stream.on('limit', () => {
        tooLarge = true
      })
      pending.push(
        new Promise((done) =>
          stream.on('end', () => done({ field, filename, mimeType, data: Buffer.concat(chunks) })),
        ),
      )
    })
    parser.on('error', () => reject(new HttpError(400, 'The multipart body is malformed.')))
    parser.on('close', async () => {
      const files = await Promise.all(pending)
      if (tooLarge) reject(new HttpError(413, 'The receipt is too large.'))
      else resolve({ fields, files })
    })
    req.pipe(parser)
  })
}

/** Reads the body: { body } for JSON, { files, fields } for multipart form data. */
async function readBody(req) {
  if (/^multipart\/form-data/i.test(req.headers['content-type'] ?? '')) {
    const { fields, files } = await readMultipart(req)
    return {
      body: null,
      files,
      logged: { fields, files: files.map(({ data, ...meta }) => ({ ...meta, size: data.length })) },
    }
  }
  const body = await readJson(req)
  return { body, files: [], logged: body }
}

function send(res, status, body, headers = {}) {
  if (status === 204 || body === undefined) {
    res.writeHead(status, headers).end()
  } else if (typeof body === 'string') {
    // A failure body given as text goes out as is (an HTML error page, say).
    res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', ...headers }).end(body)
  } else {
    res
      .writeHead(status, { 'Content-Type': 'application/json', ...headers })
      .end(JSON.stringify(body))
  }
}

function snapshot(state) {
  const { tokens, receipts, ...data } = state
  return { ...data, signed_in_sessions: tokens.size, receipt_paths: [...receipts.keys()] }
}

export async function startFakeService({ port = 0, host = '127.0.0.1' } = {}) {
  const state = seedState()
  const requests = []
  const failures = []

  function failNext(failure) {
    if (
      !failure ||
      (!failure.drop && failure.status !== undefined && !Number.isInteger(failure.status))
    ) {
      throw new TypeError('failNext takes { status, body } or { drop: true }')
    }
    failures.push({ status: 500, ...failure })
  }

  function takeFailure(method, path) {
    const index = failures.findIndex(
      (f) => (!f.method || f.method.toUpperCase() === method) && (!f.path || f.path === path),
    )
    return index < 0 ? null : failures.splice(index, 1)[0]
  }

  function reset() {
    for (const key of Object.keys(state)) delete state[key]
    Object.assign(state, seedState())
    requests.length = 0
    failures.length = 0
  }

  function control(method, path, body) {
    const route = `${method} ${path}`
    switch (route) {
      case 'GET /__control/requests':
        return [200, requests]
      case 'DELETE /__control/requests':
        requests.length = 0
        return [204]
      case 'POST /__control/fail-next':
        try {
          failNext(body)
        } catch (error) {
          return [422, { message: error.message }]
        }
        return [204]
      case 'POST /__control/reset':
        reset()
        return [204]
      case 'GET /__control/state':
        return [200, snapshot(state)]
      case 'GET /__control/user':
        return [200, state.user]
      case 'POST /__control/user':
        if (!body || typeof body !== 'object' || Array.isArray(body)) {
          return [422, { message: 'Send a JSON object of user fields.' }]
        }
        Object.assign(state.user, body)
        return [200, state.user]
      default:
        return [404, { message: 'Not found.' }]
    }
  }

  async function handle(req, res) {
    const url = new URL(req.url, 'http://fake-service')
    const path = url.pathname
    const method = req.method
    const cors = corsHeaders(req.headers.origin)

    if (method === 'OPTIONS') {
      send(res, 204, undefined, {
        ...cors,
        ...(cors['Access-Control-Allow-Origin'] ? PREFLIGHT_HEADERS : {}),
      })
      return
    }

    const isControl = path.startsWith('/__control/')
    const query = Object.fromEntries(url.searchParams)
    const record = { method, path, query, headers: { ...req.headers }, body: null }
    if (!isControl) requests.push(record)

    let read
    try {
      read = await readBody(req)
    } catch (error) {
      if (!(error instanceof HttpError)) throw error
      send(res, error.status, { message: error.message }, { ...cors, Connection: 'close' })
      return
    }
    record.body = read.logged

    if (isControl) {
      const [status, body] = control(method, path, read.body)
      send(res, status, body, cors)
      return
    }

    const failure = takeFailure(method, path)
    if (failure?.drop) {
      req.socket.destroy()
      return
    }
    if (failure) {
      send(res, failure.status, failure.body, cors)
      return
    }

    if (method === 'GET' && path.startsWith('/storage/')) {
      let file
      try {
        file = state.receipts.get(decodeURIComponent(path.slice('/storage/'.length)))
      } catch {
        file = undefined // a malformed escape names no stored file
      }
      if (!file) send(res, 404, { message: 'Not found.' }, cors)
      else {
        res
          .writeHead(200, {
            'Content-Type': file.mimeType,
            'X-Content-Type-Options': 'nosniff',
            ...cors,
          })
          .end(file.data)
      }
      return
    }

    if (path === '/api' || path.startsWith('/api/')) {
      const answer = handleApi(state, {
        method,
        path: path.slice('/api'.length),
        query,
        headers: req.headers,
        body: read.body,
        files: read.files,
      })
      send(res, answer.status, answer.body, cors)
      return
    }

    send(res, 404, { message: 'Not found.' }, cors)
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((error) => {
      console.error('fake service:', error)
      if (!res.headersSent) send(res, 500, { message: 'Server Error' })
      else res.destroy()
    })
  })
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, host, resolve)
  })
  const actualPort = server.address().port
  const url = `http://${host}:${actualPort}`

  return {
    url,
    apiUrl: `${url}/api`,
    port: actualPort,
    state,
    requests,
    failNext,
    reset,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve())
        server.closeAllConnections()
      }),
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const { values } = parseArgs({
    options: { port: { type: 'string', default: String(DEFAULT_PORT) } },
  })
  const port = Number(values.port)
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`fake service: not a port: ${values.port}`)
    process.exit(2)
  }
  const service = await startFakeService({ port })
  console.log(`Fake service at ${service.url} (API ${service.apiUrl})`)
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => service.close().then(() => process.exit(0)))
  }
}
