// A reloaded page subscribes to the shell's events anew; what the page before
// it subscribed must not reach it a second time.
//   node page_reload_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { clickTrayIcon, pause, programOf, waitUntil } from './desktop_helpers.mjs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)
const session = await startSession(program)

// Whether the page has begun its last subscription, which it does only once
// the ones before are confirmed: its handler (the seventh, "show-help") takes
// a delivery and reads the payload, a null that closes no dialog.
const lastSubscriptionBegun = `
  let read = false
  window.__TALLYRA_IPC__?.dispatch(7, {
    event: 'show-help',
    id: 0,
    get payload() {
      read = true
      return null
    },
  })
  return read
`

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
  const appPid = programOf(session)
  assert.ok(appPid, 'the program runs no web process')
  await session.run('location.reload()').catch(() => {})
  await session.waitForText('Logga in')
  // The root view subscribes once it is mounted, one event after another:
  // clicks come once the new page's subscriptions are confirmed, so that a
  // stale one would deliver a second time.
  await waitUntil(
    async () => (await session.run(lastSubscriptionBegun)).value,
    "the reloaded page's subscriptions",
  )
  await session.run(countToggles)
  // A click that reaches nobody is clicked again, each after the page has had
  // time to take the one before.
  await waitUntil(
    async () => {
      clickTrayIcon(appPid)
      await pause(500)
      return (await session.run('return window.toggles')).value > 0
    },
    'a tray click to reach the reloaded page',
    20000,
  )
  assert.deepEqual(await session.run('return window.toggles'), { value: 1 })
  console.log('page reload checks passed')
} finally {
  await session.close()
}
