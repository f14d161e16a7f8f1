// Drives the real program's page through WebDriver: the command protocol
// round trip, the access check, and signing in against the demo service.
//   node page_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)
// The program's version is the one package.json gives.
const { version } = JSON.parse(readFileSync(new URL('../../package.json', import.meta.url), 'utf8'))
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
    value: version,
  })
  const refused = await session.run(post({ cmd: 'plugin:window|close', args: {} }))
  assert.match(refused.error, /Command plugin:window\|close not allowed by ACL/)
  const malformed = await session.run(
    'return await window.webkit.messageHandlers.ipc.postMessage("not json")',
  )
  assert.match(malformed.error, /Invalid command message/)

  // Nesting that would overflow a recursive reader is answered with an
  // error, and the shell keeps answering. A value in place of the JSON text
  // is refused unread.
  const deep = await session.run(`
    const levels = 300000
    const text = '{"cmd":"get_app_version","args":{"a":' + '['.repeat(levels) + ']'.repeat(levels) + '}}'
    return await window.webkit.messageHandlers.ipc.postMessage(text)
  `)
  assert.equal(deep.error, 'Error: Invalid command message: nested deeper than 128 levels')
  const deepValue = await session.run(`
    let value = 0
    for (let i = 0; i < 20000; ++i) value = [value]
    return await window.webkit.messageHandlers.ipc.postMessage({ cmd: 'get_app_version', args: { a: value } })
  `)
  assert.equal(deepValue.error, 'Error: Invalid command message: expected a JSON text')
  assert.deepEqual(await session.run(post({ cmd: 'get_app_version', args: {} })), {
    value: version,
  })

  // Sign in with the demo account; the frame shows the timer view.
  await session.signInAsDemo()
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
