// While window main is unmapped, the page's one-second timers keep their
// pace: the timer ticks and the tray's minute changes on time.
//   node hidden_pace_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { pause, waitUntil } from './desktop_helpers.mjs'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)
const session = await startSession(program)

function xdotool(...args) {
  const run = spawnSync('xdotool', args)
  assert.equal(run.status, 0, `xdotool ${args.join(' ')}: ${run.stderr}`)
  return run.stdout.toString().trim()
}

// Every callback of a one-second interval, as the timer's tick uses one.
const recordTicks = `
  window.ticks = []
  setInterval(() => window.ticks.push(performance.now()), 1000)
`

try {
  await session.waitForText('Logga in')
  const window = xdotool('search', '--onlyvisible', '--name', '^Tallyra$').split('\n')[0]
  xdotool('windowunmap', '--sync', window)
  // The web view learns that it is hidden before the sample starts.
  await waitUntil(
    async () => (await session.run('return document.visibilityState')).value === 'hidden',
    'the unmapped window to count as hidden',
    5000,
  )
  await session.run(recordTicks)
  // WebKit's throttling of hidden pages sets in after some seconds hidden: a
  // fixed sample, long enough for it.
  await pause(14000)
  const { value } = await session.run(
    'return { ticks: window.ticks, state: document.visibilityState }',
  )
  xdotool('windowmap', window)
  assert.equal(value.state, 'hidden', 'the unmapped window still counts as visible')
  const gaps = value.ticks.slice(1).map((at, i) => Math.round(at - value.ticks[i]))
  // Tolerant bounds: a loaded machine may run one tick late, but a throttled
  // page runs them two seconds apart and more, one after another.
  assert.ok(value.ticks.length >= 11, `only ${value.ticks.length} ticks in 14 s: ${gaps}`)
  assert.ok(gaps.filter((gap) => gap >= 1500).length <= 1, `ticks ${gaps} ms apart`)
  console.log(`hidden pace checks passed (${value.ticks.length} ticks, gaps ${gaps})`)
} finally {
  await session.close()
}
