// A small WebDriver client for the desktop tests: starts WebKitWebDriver,
// which starts the program, and runs scripts in the program's own page.

import { spawn, spawnSync } from 'node:child_process'
import { createServer } from 'node:net'
import { waitUntil } from './desktop_helpers.mjs'

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
    server.on('error', reject)
  })
}

// `sessionTimeoutMs` bounds the wait for the program to accept the session;
// past it, the driver and the program it started are stopped. With
// `keepStderr`, what the driver and the program write to standard error is
// kept for `stderrText()` as well as passed on.
export async function startSession(program, { sessionTimeoutMs, keepStderr } = {}) {
  const port = await freePort()
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'inherit', keepStderr ? 'pipe' : 'inherit'],
  })
  let stderr = ''
  driver.stderr?.on('data', (chunk) => {
    stderr += chunk
    process.stderr.write(chunk)
  })
  const base = `http://127.0.0.1:${port}`
  await waitUntil(
    () => fetch(`${base}/status`).then((response) => response.ok),
    'WebKitWebDriver',
    60000,
  )

  const call = async (method, path, body, timeoutMs) => {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: timeoutMs === undefined ? undefined : AbortSignal.timeout(timeoutMs),
    })
    const answer = await response.json()
    if (!response.ok) {
      throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`)
    }
    return answer.value
  }

  let created
  try {
    created = await call(
      'POST',
      '/session',
      {
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: [] } },
        },
      },
      sessionTimeoutMs,
    )
  } catch (error) {
    // The program the driver started is the driver's child.
    const children = spawnSync('pgrep', ['-P', String(driver.pid)], { encoding: 'utf8' })
    for (const pid of children.stdout.split('\n').filter(Boolean)) {
      try {
        process.kill(Number(pid))
      } catch {
        // gone already
      }
    }
    driver.kill()
    throw error
  }
  const session = `/session/${created.sessionId}`

  const run = (body, ...args) =>
    call('POST', `${session}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
               (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
                 .then((value) => done({ value }), (error) => done({ error: String(error) }))`,
      args,
    })

  return {
    // The program is WebKitWebDriver's child.
    driverPid: driver.pid,
    stderrText: () => stderr,
    // Runs `body` as an async function in the page; its return value comes back.
    run,
    // Fills in the sign-in form with the demo service's account and sends it.
    signInAsDemo: () =>
      run(`
        const set = (selector, value) => {
          const input = document.querySelector(selector)
          input.value = value
          input.dispatchEvent(new Event('input', { bubbles: true }))
        }
        set('input[type=email]', 'demo@tallyra.test')
        set('input[type=password]', 'demo1234')
        document.querySelector('form button[type=submit]').click()
      `),
    waitForText: (text, timeoutMs = 60000) =>
      waitUntil(
        async () => {
          const { value } = await call('POST', `${session}/execute/sync`, {
            script: 'return document.body ? document.body.textContent : ""',
            args: [],
          }).then((text) => ({ value: text }))
          return value.includes(text)
        },
        `the text "${text}"`,
        timeoutMs,
      ),
    // Ending the session closes the program's window, which ends the program.
    close: async () => {
      await Promise.race([
        call('DELETE', session).catch(() => {}),
        new Promise((resolve) => setTimeout(resolve, 5000)),
      ])
      driver.kill()
    },
  }
}
