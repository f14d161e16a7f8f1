// Kills the program's web process seven times in a row, each time once the
// next page is back, while a timer runs; checks that the page comes
// back within 45 s of the last kill with the same run, and that a tray click,
// a tray menu choice or a second start brings a page that is still waiting
// back at once.
// Stop from the tray then books the run.
//   node page_crash_loop_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import {
  chooseTrayItem,
  clickTrayIcon,
  endProgram,
  pause,
  programOf,
  serviceControl,
  startRun,
  trayProperty,
  waitUntil,
  webProcessOf,
} from './desktop_helpers.mjs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)

// Kills the page's process; answers when it was killed.
async function crash(appPid) {
  const web = await waitUntil(() => webProcessOf(appPid), 'a web process', 5000)
  process.kill(web.pid, 'SIGKILL')
  await waitUntil(() => webProcessOf(appPid)?.pid !== web.pid, 'the end of the web process', 5000)
  return { at: Date.now(), pid: web.pid }
}

const newWebProcess = (appPid, killed, timeoutMs) =>
  waitUntil(
    () => {
      const web = webProcessOf(appPid)
      return web && web.pid !== killed.pid ? web : null
    },
    'a new web process',
    timeoutMs,
  )

// The page is back when it takes a pause from the tray: an event sent before
// the new page subscribes reaches nobody, so the pause is chosen until it
// takes; then the run goes on.
// Each choice is made only while the title still asks for it: the title
// follows the page's answer, which can come after the next look at the menu.
async function pageIsBack(appPid, timeoutMs) {
  await waitUntil(
    () => {
      if (/⏸ 0:0/.test(trayProperty(appPid, 'Title'))) return true
      chooseTrayItem(appPid, '⏸ Pausa timer')
      return false
    },
    'a pause from the tray on the new page',
    timeoutMs,
  )
  await waitUntil(() => {
    if (/▶ 0:0/.test(trayProperty(appPid, 'Title'))) return true
    chooseTrayItem(appPid, '▶ Fortsätt timer')
    return false
  }, 'the run resumed')
}

await serviceControl('POST', 'user', { timer_round_to_minutes: 1 })

const session = await startSession(program)
let appPid
try {
  await startRun(session, 'Krascha om och om')
  appPid = programOf(session)
  assert.ok(appPid, 'the program runs no web process')
  await waitUntil(() => /▶ 0:00 - Mobilapp/.test(trayProperty(appPid, 'ToolTip')), 'the run')

  // No user action hurries a reload: each comes unasked, and only then is
  // the new page asked whether it is back. A web process killed before WebKit
  // has finished launching it takes the whole program down (WebKit aborts
  // when it cannot read the new process's id), and only a page that answers
  // shows that the launch is over.
  let killed
  for (let crashes = 1; crashes <= 7; ++crashes) {
    if (killed) {
      await newWebProcess(appPid, killed, 40000)
      await pageIsBack(appPid, 60000)
    }
    killed = await crash(appPid)
    console.log(`crash ${crashes}`)
  }
  await newWebProcess(appPid, killed, 45000)
  await pageIsBack(appPid, 45000 - (Date.now() - killed.at))
  console.log(`the page was back ${Date.now() - killed.at} ms after the seventh crash`)

  // Still in the same row of crashes, the next reload waits: the user's
  // click on the icon, a choice in its menu or a second start of the program
  // brings it at once.
  for (const act of [
    () => clickTrayIcon(appPid),
    () => chooseTrayItem(appPid, 'Visa Tallyra'),
    () => assert.equal(spawnSync(program, { timeout: 15000 }).status, 0, 'a second start'),
  ]) {
    killed = await crash(appPid)
    // Time for a reload to come: a fixed wait, for what must not happen.
    await pause(1000)
    assert.equal(webProcessOf(appPid), undefined, 'the page was loaded again without a pause')
    act()
    await newWebProcess(appPid, killed, 3000)
    await pageIsBack(appPid, 15000)
  }

  // The whole run is booked, with the description typed before the crashes.
  const booked = (await serviceControl('GET', 'state')).timeLogs.length
  const title = trayProperty(appPid, 'Title')
  chooseTrayItem(appPid, '⏹ Stoppa timer')
  const entry = await waitUntil(
    async () => (await serviceControl('GET', 'state')).timeLogs[booked],
    'the booking',
  )
  assert.deepEqual([entry.project_id, entry.description], [2, 'Krascha om och om'])
  assert.ok(
    entry.minutes >= 2,
    `booked ${entry.minutes} min, the tray said ${title}: ${JSON.stringify(entry)}`,
  )
  console.log('page crash loop checks passed')
} finally {
  await endProgram(session, appPid)
}
