// A reloaded page subscribes to the shell's events anew; what the page before
// it subscribed must not reach it a second time.
//   node page_reload_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)
const session = await startSession(program)
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// A left click on the tray icon, as a notification area sends it.
function clickTrayIcon() {
  const names = spawnSync('gdbus', [
    'call',
    '--session',
    '--dest',
    'org.freedesktop.DBus',
    '--object-path',
    '/org/freedesktop/DBus',
    '--method',
    'org.freedesktop.DBus.ListNames',
  ]).stdout.toString()
  const item = names.match(/org\.kde\.StatusNotifierItem-[0-9]+-[0-9]+/)
  assert.ok(item, `no tray item on the bus: ${names}`)
  const called = spawnSync('gdbus', [
    'call',
    '--session',
    '--dest',
    item[0],
    '--object-path',
    '/StatusNotifierItem',
    '--method',
    'org.kde.StatusNotifierItem.Activate',
    '0',
    '0',
  ])
  assert.equal(called.status, 0, called.stderr.toString())
}

// Counts the deliveries of tray-timer-toggle that reach the page's hub.
const countToggles = `
  const hub = window.__TALLYRA_IPC__
  const dispatch = hub.dispatch
  window.toggles = 0
  hub.dispatch = (handler, event) => {
    if (event.event === 'tray-timer-toggle') window.toggles += 1
    dispatch(handler, event)
  }
`

try {
  await session.waitForText('Logga in')
  await session.run('location.reload()').catch(() => {})
  await session.waitForText('Logga in')
  // The root view subscribes once it is mounted, one event after another.
  await pause(1500)
  await session.run(countToggles)
  // A click before the subscription is confirmed reaches nobody: click again.
  for (let tries = 0; tries < 40; tries++) {
    clickTrayIcon()
    await pause(500)
    if ((await session.run('return window.toggles')).value > 0) break
  }
  assert.deepEqual(await session.run('return window.toggles'), { value: 1 })
  console.log('page reload checks passed')
} finally {
  await session.close()
}
