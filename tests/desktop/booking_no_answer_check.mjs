// Stop books a run, the service stores it, and its answer never comes: within
// the page's time limit Stop is usable again with the run kept, and the next
// Stop finds the entry on the service instead of booking the run again.
//   node booking_no_answer_check.mjs PROGRAM

import assert from 'node:assert/strict'
import {
  pause,
  programOf,
  startRun,
  timerView,
  trayProperty,
  waitUntil,
} from './desktop_helpers.mjs'
import { startWithheldBookings } from './service_proxy.mjs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)

const { service, proxy } = await startWithheldBookings()
const entries = () => service.state.timeLogs.filter((log) => log.description === 'Granska offert')

// The Stop button, the error box and the run as the timer view shows them.
const readStopView = `
  const buttons = [...document.querySelectorAll('button')]
  const stop = buttons.find((b) => /Stopp|Sparar/.test(b.textContent))
  return {
    stop: stop ? stop.textContent.trim() : null,
    stopEnabled: stop ? !stop.disabled : false,
    error: document.querySelector('.bg-red-50')?.textContent.trim() ?? null,
    running: buttons.some((b) => b.textContent.includes('Paus')),
    idle: buttons.some((b) => b.textContent.includes('Starta')),
  }
`
const stopView = async () => (await session.run(readStopView)).value
const clickStop = () =>
  session.run(
    `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Stopp')).click()`,
  )

const session = await startSession(program)
let appPid
try {
  await startRun(session, 'Granska offert')
  appPid = programOf(session)
  await waitUntil(async () => (await stopView()).running, 'the run')
  // A run books its started minutes: one that has counted a second books one.
  await waitUntil(async () => (await timerView(session))?.seconds >= 1, 'a second of the run')

  await clickStop()
  const stopped = Date.now()
  await waitUntil(() => entries().length === 1, 'the entry on the service')
  assert.equal((await stopView()).stop, 'Sparar...')

  const freed = await waitUntil(
    async () => {
      const view = await stopView()
      return view.stopEnabled && view.stop === 'Stopp' && view
    },
    'Stop usable again',
    75000 - (Date.now() - stopped),
  )
  console.log(`Stop was usable again ${Date.now() - stopped} ms after it was pressed`)
  assert.deepEqual([freed.error, freed.running], ['Kunde inte spara tiden. Försök igen.', true])

  // The service answers again; the next Stop finds the entry it holds.
  proxy.withhold = null
  await clickStop()
  await waitUntil(async () => (await stopView()).idle, 'the idle timer')
  // Time for a second booking to come: a fixed wait, for what must not happen.
  await pause(1000)
  assert.equal(entries().length, 1, `the run was booked again: ${JSON.stringify(entries())}`)
  assert.equal(proxy.count('POST', '/api/time-logs'), 1, proxy.seen.join('\n'))
  assert.equal((await stopView()).error, null)
  await waitUntil(() => /'Tallyra'/.test(trayProperty(appPid, 'ToolTip')), 'the idle tray')
  console.log('booking without an answer checks passed')
} finally {
  await session.close()
  await proxy.close()
  await service.close()
}
