// Runs the program with its wall clock under libfaketime, steps the clock
// two hours forward during a run and checks that the booking holds the
// seconds that passed, with an end clock that is the real moment of the end
// and a start clock that is not after it.
//   node clock_step_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { existsSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs'
import {
  chooseTrayItem,
  endProgram,
  programOf,
  serviceControl,
  startRun,
  timerView,
  trayProperty,
  waitUntil,
} from './desktop_helpers.mjs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)

const library = readdirSync('/usr/lib')
  .map((folder) => `/usr/lib/${folder}/faketime/libfaketime.so.1`)
  .find(existsSync)
assert.ok(library, 'libfaketime is not installed')
const offsetFile = join(mkdtempSync(join(tmpdir(), 'clock-step-')), 'offset')
const stepClock = (seconds) => writeFileSync(offsetFile, `+${seconds}\n`)
stepClock(0)
// The program and its web process read the wall clock through libfaketime;
// the clocks that nobody sets stay as they are, as on a real machine.
Object.assign(process.env, {
  LD_PRELOAD: library,
  FAKETIME_TIMESTAMP_FILE: offsetFile,
  FAKETIME_NO_CACHE: '1',
  DONT_FAKE_MONOTONIC: '1',
})

// Every started minute is booked as it is, so the booking shows the run's time.
await serviceControl('POST', 'user', { timer_round_to_minutes: 1 })

const session = await startSession(program)
let appPid
try {
  await startRun(session, 'Klockan ställs')
  appPid = programOf(session)
  await waitUntil(async () => (await timerView(session))?.seconds >= 3, 'three seconds of the run')
  stepClock(2 * 3600)
  await waitUntil(
    async () => (await session.run('return new Date().getTime()')).value > Date.now() + 3600_000,
    'the page on the stepped clock',
  )
  await waitUntil(async () => (await timerView(session))?.seconds >= 6, 'six seconds of the run')
  const seen = await timerView(session)
  assert.ok(seen.seconds < 60, `the step shows as run time: ${seen.seconds} s`)

  const booked = (await serviceControl('GET', 'state')).timeLogs.length
  chooseTrayItem(appPid, '⏹ Stoppa timer')
  const entry = await waitUntil(
    async () => (await serviceControl('GET', 'state')).timeLogs[booked],
    'the booking',
  )
  assert.equal(entry.description, 'Klockan ställs')
  assert.equal(entry.minutes, 1, JSON.stringify(entry))
  // The end is the stepped clock's moment; the start is put as far before
  // it as the run really lasted, in the same minute or the one before.
  const minuteOf = (clock) => Number(clock.slice(0, 2)) * 60 + Number(clock.slice(3, 5))
  const stepped = new Date(Date.now() + 2 * 3600_000)
  const endNow = stepped.getHours() * 60 + stepped.getMinutes()
  const minutesBetween = (from, to) => (to - from + 1440) % 1440
  assert.ok(minutesBetween(minuteOf(entry.end_time), endNow) <= 1, JSON.stringify(entry))
  const span = minutesBetween(minuteOf(entry.start_time), minuteOf(entry.end_time))
  assert.ok(span === 0 || span === 1, JSON.stringify(entry))
  await waitUntil(() => /'Tallyra'/.test(trayProperty(appPid, 'ToolTip')), 'the idle tray')
  console.log('clock step checks passed')
} finally {
  await endProgram(session, appPid)
}
