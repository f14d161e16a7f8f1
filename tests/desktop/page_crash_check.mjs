// Kills the program's own web process while a timer runs and checks that the
// page comes back with the same run and that the tray agrees with it; then
// starts the program anew, which starts idle.
//   node page_crash_check.mjs PROGRAM

import assert from 'node:assert/strict'
import {
  chooseTrayItem,
  endProgram,
  programOf,
  serviceControl,
  startRun,
  timerView,
  trayProperty,
  waitUntil,
  webProcessOf,
} from './desktop_helpers.mjs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)

// Every started minute is booked as it is, so the booking shows the run's time.
await serviceControl('POST', 'user', { timer_round_to_minutes: 1 })

let session = await startSession(program)
let appPid
try {
  await startRun(session, 'Skissa inloggning')
  appPid = programOf(session)
  assert.ok(appPid, 'the program runs no web process')
  // Past the first minute, so that the tray and the booking tell a run that
  // went on from one that started again.
  await waitUntil(() => /▶ 0:01/.test(trayProperty(appPid, 'Title')), 'a minute of the run', 75000)
  await waitUntil(
    async () => {
      const view = await timerView(session)
      return view.running && view.seconds > 60
    },
    'the timer view past the first minute',
    5000,
  )

  const webProcess = webProcessOf(appPid)
  process.kill(webProcess.pid, 'SIGKILL')
  const killed = Date.now()

  // WebDriver loses its session with the page's process, so the new page is
  // driven from the tray as the user would. Events sent before the new page
  // subscribes reach nobody: the pause is chosen until it takes.
  await waitUntil(
    () => {
      chooseTrayItem(appPid, '⏸ Pausa timer')
      return /⏸ 0:01/.test(trayProperty(appPid, 'Title'))
    },
    'a pause from the tray on the new page',
    25000,
  )
  console.log(`the new page answered the tray ${Date.now() - killed} ms after the crash`)
  // Well short of the slow pace of a page that keeps crashing (30 s).
  assert.ok(Date.now() - killed < 25000, 'the page took too long to come back')
  assert.notEqual(webProcessOf(appPid)?.pid, webProcess.pid)
  await waitUntil(
    () => /⏸ 0:01 - Mobilapp/.test(trayProperty(appPid, 'ToolTip')),
    'the paused tray tooltip',
  )

  // Stop books the whole run with the description typed before the crash.
  const booked = (await serviceControl('GET', 'state')).timeLogs.length
  chooseTrayItem(appPid, '⏹ Stoppa timer')
  const entry = await waitUntil(
    async () => (await serviceControl('GET', 'state')).timeLogs[booked],
    'the booking',
  )
  assert.deepEqual(
    [entry.project_id, entry.description, entry.minutes],
    [2, 'Skissa inloggning', 2],
  )
  await waitUntil(() => /'Tallyra'/.test(trayProperty(appPid, 'ToolTip')), 'the idle tray')
} finally {
  await endProgram(session, appPid)
}

// A new start of the program keeps the sign-in but not the run.
session = await startSession(program)
try {
  const fresh = await waitUntil(() => timerView(session), 'the timer view')
  assert.deepEqual([fresh.seconds, fresh.running, fresh.paused], [0, false, false])
  console.log('page crash checks passed')
} finally {
  await session.close()
}
