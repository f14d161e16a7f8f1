// Stop books a run, the service stores it, but its answer never reaches the
// page and the page's process dies meanwhile: the page that comes back must
// find the entry on the service and go idle, and Stops from the tray must not
// book the run a second time.
//   node booking_crash_check.mjs PROGRAM

import assert from 'node:assert/strict'
import {
  chooseTrayItem,
  endProgram,
  pause,
  programOf,
  startRun,
  timerView,
  trayProperty,
  waitUntil,
  webProcessOf,
} from './desktop_helpers.mjs'
import { startWithheldBookings } from './service_proxy.mjs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)

const { service, proxy } = await startWithheldBookings()
const entries = () =>
  service.state.timeLogs.filter((log) => log.description === 'Skissa inloggning')

const session = await startSession(program)
let appPid
try {
  await startRun(session, 'Skissa inloggning')
  appPid = programOf(session)
  assert.ok(appPid, 'the program runs no web process')
  await waitUntil(
    () => /▶ 0:00 - Mobilapp/.test(trayProperty(appPid, 'ToolTip')),
    'the run in the tray',
  )
  // A run books its started minutes: one that has counted a second books one.
  await waitUntil(async () => (await timerView(session))?.seconds >= 1, 'a second of the run')

  chooseTrayItem(appPid, '⏹ Stoppa timer')
  await waitUntil(() => entries().length === 1, 'the entry on the service')
  const webProcess = webProcessOf(appPid)
  const projectLoads = proxy.count('GET', '/api/projects')
  process.kill(webProcess.pid, 'SIGKILL')

  // The new page has signed in again once it asks for the projects; its
  // events are subscribed a moment later. That shows nowhere outside the
  // page, and WebDriver lost the page with its process: a fixed wait.
  await waitUntil(
    () => proxy.count('GET', '/api/projects') > projectLoads,
    'the page after the crash',
  )
  await pause(2000)
  // Three Stops then, as an impatient user would press them, and time for a
  // second booking to come: fixed waits, for what must not happen.
  for (let stop = 0; stop < 3; stop++) {
    chooseTrayItem(appPid, '⏹ Stoppa timer')
    await pause(1500)
  }
  await pause(3000)

  assert.equal(entries().length, 1, `the run was booked again: ${JSON.stringify(entries())}`)
  assert.equal(proxy.count('POST', '/api/time-logs'), 1, proxy.seen.join('\n'))
  await waitUntil(() => /'Tallyra'/.test(trayProperty(appPid, 'ToolTip')), 'the idle tray')
  console.log('booking crash checks passed')
} finally {
  await endProgram(session, appPid)
  await proxy.close()
  await service.close()
}
