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
  trayLayout,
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
  // The new page looks for the booking on the service; the look is held
  // until the Stops below are in, as a slow service would hold it.
  let releaseLook
  const lookHeld = new Promise((resolve) => (releaseLook = resolve))
  proxy.delay = (request) =>
    request.method === 'GET' && request.url.startsWith('/api/time-logs') ? lookHeld : null
  process.kill(webProcess.pid, 'SIGKILL')

  // The new page has signed in again once it asks for the projects; its
  // events are subscribed a moment later. WebDriver lost the page with its
  // process, so the tray asks it: a project chosen there comes back as the
  // menu's check mark once the page listens.
  await waitUntil(
    () => proxy.count('GET', '/api/projects') > projectLoads,
    'the page after the crash',
  )
  await waitUntil(
    () => {
      if (trayLayout(appPid).includes("'✓ Webbplats'")) return true
      chooseTrayItem(appPid, '   Webbplats')
      return false
    },
    'the new page answering the tray',
    25000,
  )
  // Three Stops then, as an impatient user would press them while the look
  // is under way; the run is still on in the tray. Then the look comes
  // back, and time for a second booking to come: a fixed wait, for what
  // must not happen.
  assert.match(trayProperty(appPid, 'ToolTip'), /▶ 0:0\d - Webbplats/)
  for (let stop = 0; stop < 3; stop++) {
    chooseTrayItem(appPid, '⏹ Stoppa timer')
    await pause(500)
  }
  releaseLook()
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
