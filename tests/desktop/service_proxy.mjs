// A proxy between the program's page and the demo service that can hand a
// request on to the service and keep its answer from the page, as a network
// that fails after the service has acted would.
//
//   const proxy = await startServiceProxy({ port: 18787, target: service.url })
//   proxy.withhold = (request) => request.method === 'POST' // null: answer all
//   proxy.delay = (request) => promise // hands the request on once it settles
//   proxy.seen      -> ["GET /api/user", "POST /api/time-logs", ...] in order
//   await proxy.close()

import http from 'node:http'
import { startFakeService } from '../../tools/fake-service/server.mjs'

export async function startServiceProxy({ port, target }) {
  const targetUrl = new URL(target)
  const seen = []
  const held = new Set()

  const proxy = {
    seen,
    withhold: null,
    delay: null,
    /** The requests of `method` and `path` seen so far. */
    count: (method, path) => seen.filter((line) => line === `${method} ${path}`).length,
    close: () =>
      new Promise((resolve) => {
        for (const socket of held) socket.destroy()
        server.close(() => resolve())
        server.closeAllConnections()
      }),
  }

  const server = http.createServer(async (req, res) => {
    seen.push(`${req.method} ${req.url.split('?')[0]}`)
    const withheld = proxy.withhold?.(req) ?? false
    await proxy.delay?.(req)
    const upstream = http.request(
      {
        host: targetUrl.hostname,
        port: targetUrl.port,
        method: req.method,
        path: req.url,
        headers: req.headers,
      },
      (answer) => {
        if (withheld) {
          // The service has acted; its answer goes nowhere and the page waits.
          answer.resume()
          held.add(req.socket)
          return
        }
        res.writeHead(answer.statusCode, answer.headers)
        answer.pipe(res)
      },
    )
    upstream.on('error', () => res.destroy())
    req.pipe(upstream)
  })
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', resolve)
  })
  return proxy
}

/**
 * The demo service on a port of its own, booking every started minute as it
 * is, behind a proxy on the port the tests' build talks to that keeps the
 * answer to every booking (`POST /api/time-logs`) from the page.
 */
export async function startWithheldBookings() {
  const service = await startFakeService({ port: 0 })
  service.state.user.timer_round_to_minutes = 1
  const port = Number(new URL(process.env.TALLYRA_API_BASE_URL).port)
  const proxy = await startServiceProxy({ port, target: service.url })
  proxy.withhold = (request) => request.method === 'POST' && request.url === '/api/time-logs'
  return { service, proxy }
}
