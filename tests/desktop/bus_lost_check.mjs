// Starts the program on a session bus of this test's own, starts a run,
// ends that bus and checks that the program runs on: one line on standard
// error, the timer still counting, and Stop in the window books the run.
//   node bus_lost_check.mjs PROGRAM BUS_CONFIG

import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import {
  childrenOf,
  pause,
  programOf,
  serviceControl,
  startRun,
  timerView,
  trayProperty,
  waitUntil,
} from './desktop_helpers.mjs'
import { startSession } from './webdriver.mjs'

const [program, busConfig] = process.argv.slice(2)
const lostBusLine = 'the session bus went away'

// A bus that only this test and the program use, so that ending it leaves
// the session's own bus (and whatever else runs on it) alone.
const bus = spawn('dbus-daemon', [`--config-file=${busConfig}`, '--nofork', '--print-address=1'], {
  stdio: ['ignore', 'pipe', 'inherit'],
})
let address = ''
while (!address.includes('\n')) {
  const [chunk] = await once(bus.stdout, 'data')
  address += chunk
}
address = address.trim()

function isRunning(pid) {
  try {
    process.kill(pid, 0)
    return true
  } catch {
    return false
  }
}

await serviceControl('POST', 'user', { timer_round_to_minutes: 1 })

// Only the program goes on this bus: the driver stays on the session's own.
const folder = mkdtempSync(join(tmpdir(), 'tallyra-bus-'))
const onTestBus = join(folder, 'tallyra-on-test-bus')
writeFileSync(
  onTestBus,
  `#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='${address}' exec '${program}' "$@"\n`,
  { mode: 0o755 },
)

const session = await startSession(onTestBus, { keepStderr: true })
let appPid
try {
  await startRun(session, 'Utan buss')
  appPid = programOf(session)
  assert.ok(appPid, 'the program runs no web process')
  // The program is on this bus: its tray follows the run there.
  await waitUntil(
    () => /▶ 0:00/.test(trayProperty(appPid, 'Title', { address })),
    'the running tray on the test bus',
  )

  const pageProcesses = () =>
    childrenOf(appPid)
      .filter((child) => child.name.startsWith('WebKit'))
      .map((child) => child.pid)
      .sort()
  const processesBefore = pageProcesses()
  assert.equal(processesBefore.length, 2, 'no web and network process')

  bus.kill('SIGKILL')
  await once(bus, 'exit')
  // Time for the program to end with its bus: a fixed wait, for what must
  // not happen.
  await pause(2000)
  assert.ok(isRunning(appPid), 'the program ended with its session bus')
  await waitUntil(() => session.stderrText().includes(lostBusLine), 'the lost bus on stderr')
  // The page's processes stay: the window keeps its page and WebDriver its
  // session.
  const lines = session.stderrText().split('\n')
  assert.equal(lines.filter((line) => line.includes(lostBusLine)).length, 1, lines.join('\n'))
  assert.ok(!lines.some((line) => line.includes("the page's process")), lines.join('\n'))
  assert.deepEqual(pageProcesses(), processesBefore)

  const first = await timerView(session)
  await waitUntil(
    async () => {
      const later = await timerView(session)
      return later.running && later.seconds > first.seconds
    },
    `the timer to count on from ${JSON.stringify(first)}`,
    5000,
  )

  const booked = (await serviceControl('GET', 'state')).timeLogs.length
  await session.run(`
    ;[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Stopp')).click()
  `)
  const entry = await waitUntil(
    async () => (await serviceControl('GET', 'state')).timeLogs[booked],
    'the booking',
  )
  assert.deepEqual([entry.project_id, entry.description], [2, 'Utan buss'])
  await waitUntil(async () => {
    const view = await timerView(session)
    return !view.running && !view.paused && view.seconds === 0
  }, 'the idle timer')
  console.log('lost session bus checks passed')
} finally {
  await session.close()
  if (bus.exitCode === null) bus.kill()
  rmSync(folder, { recursive: true, force: true })
  if (appPid) {
    try {
      process.kill(appPid, 'SIGTERM')
    } catch {
      // It had ended.
    }
  }
}
