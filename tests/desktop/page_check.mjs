// Drives the real program's page through WebDriver: the command protocol
// round trip, the access check, and signing in against the demo service.
//   node page_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)
const session = await startSession(program)
const post = (message) =>
  `return await window.webkit.messageHandlers.ipc.postMessage(${JSON.stringify(JSON.stringify(message))})`

try {
  // The page booted and is served from memory at our own origin.
  await session.waitForText('Logga in')
  const origin = await session.run('return location.origin + location.pathname')
  assert.deepEqual(origin, { value: 'app://localhost/index.html' })

  // The application's own command, then a facility command outside the grant.
  assert.deepEqual(await session.run(post({ cmd: 'get_app_version', args: {} })), {
    value: '0.1.0',
  })
  const refused = await session.run(post({ cmd: 'plugin:window|close', args: {} }))
  assert.match(refused.error, /Command plugin:window\|close not allowed by ACL/)
  const malformed = await session.run(
    'return await window.webkit.messageHandlers.ipc.postMessage("not json")',
  )
  assert.match(malformed.error, /Invalid command message/)

  // Sign in with the demo account; the frame shows the timer view.
  await session.run(`
    const set = (selector, value) => {
      const input = document.querySelector(selector)
      input.value = value
      input.dispatchEvent(new Event('input', { bubbles: true }))
    }
    set('input[type=email]', 'demo@tallyra.test')
    set('input[type=password]', 'demo1234')
    document.querySelector('form button[type=submit]').click()
  `)
  await session.waitForText('Timer')
  await session.waitForText('Tid')
  if (process.env.TALLYRA_ARTEFACTS) {
    // WebDriver's own screenshot never answers for this view: take the screen.
    spawnSync('import', ['-window', 'root', `${process.env.TALLYRA_ARTEFACTS}/signed-in.png`])
  }
  console.log('page checks passed')
} finally {
  await session.close()
}
