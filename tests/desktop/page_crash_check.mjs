// Kills the program's own web process while a timer runs and checks that the
// page comes back with the same run and that the tray agrees with it; then
// starts the program anew, which starts idle.
//   node page_crash_check.mjs PROGRAM

import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import { spawnSync } from 'node:child_process'
import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

/** The processes whose parent is `parent`, as { pid, name }. */
function childrenOf(parent) {
  const children = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    let stat
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
    } catch {
      continue
    }
    const match = /^(\d+) \((.*)\) \S+ (\d+)/.exec(stat)
    if (match && Number(match[3]) === parent)
      children.push({ pid: Number(match[1]), name: match[2] })
  }
  return children
}

function webProcessOf(appPid) {
  return childrenOf(appPid).find((child) => child.name.startsWith('WebKitWebProces'))
}

function trayProperty(appPid, name) {
  const answer = spawnSync('gdbus', [
    'call',
    '--session',
    '--dest',
    `org.kde.StatusNotifierItem-${appPid}-1`,
    '--object-path',
    '/StatusNotifierItem',
    '--method',
    'org.freedesktop.DBus.Properties.Get',
    'org.kde.StatusNotifierItem',
    name,
  ])
  return answer.stdout.toString()
}

function chooseTrayItem(appPid, label) {
  const call = (...args) =>
    spawnSync('gdbus', [
      'call',
      '--session',
      '--dest',
      `org.kde.StatusNotifierItem-${appPid}-1`,
      '--object-path',
      '/MenuBar',
      '--method',
      ...args,
    ]).stdout.toString()
  const layout = call('com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]')
  const item = [...layout.matchAll(/<\((\d+), \{[^}]*'label': <'([^']*)'>/g)].find((m) =>
    m[2].startsWith(label),
  )
  assert.ok(item, `no tray item ${label} in ${layout}`)
  call('com.canonical.dbusmenu.Event', '--', item[1], 'clicked', '<int32 0>', '0')
}

async function waitUntil(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs
  let last
  while (Date.now() < end) {
    try {
      last = await check()
      if (last) return last
    } catch (error) {
      last = error
    }
    await pause(200)
  }
  throw new Error(`timed out waiting for ${what}: ${last}`)
}

// What the timer view shows: clock, state line, chosen project, description.
const readTimerView = `
  const clock = document.querySelector('.timer-clock')
  const select = document.querySelector('#timer-project')
  if (!clock || !select) return null
  const buttons = [...document.querySelectorAll('button')].map((b) => b.textContent.trim())
  const [h, m, s] = clock.textContent.trim().split(':').map(Number)
  return {
    seconds: h * 3600 + m * 60 + s,
    running: buttons.includes('Paus'),
    paused: buttons.includes('Fortsätt'),
    project: select.selectedOptions[0]?.textContent.trim(),
    description: document.querySelector('#timer-description').value,
  }
`

const serviceBase = process.env.TALLYRA_API_BASE_URL.replace(/\/api$/, '')
const control = async (method, path, body) => {
  const response = await fetch(`${serviceBase}/__control/${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  return response.status === 204 ? null : response.json()
}
// Every started minute is booked as it is, so the booking shows the run's time.
await control('POST', 'user', { timer_round_to_minutes: 1 })

let session = await startSession(program)
let appPid
try {
  await session.waitForText('Logga in')
  await session.signInAsDemo()
  await session.waitForText('Mobilapp')
  await session.run(`
    const select = document.querySelector('#timer-project')
    select.selectedIndex = [...select.options].findIndex((o) => o.textContent.includes('Mobilapp'))
    select.dispatchEvent(new Event('change'))
    const description = document.querySelector('#timer-description')
    description.value = 'Skissa inloggning'
    description.dispatchEvent(new Event('input', { bubbles: true }))
    await new Promise((resolve) => setTimeout(resolve, 100))
    ;[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Starta')).click()
  `)

  appPid = childrenOf(session.driverPid).find((child) => webProcessOf(child.pid))?.pid
  assert.ok(appPid, 'the program runs no web process')
  // Past the first minute, so that the tray and the booking tell a run that
  // went on from one that started again.
  await waitUntil(() => /▶ 0:01/.test(trayProperty(appPid, 'Title')), 'a minute of the run', 75000)
  await pause(2000)
  const before = (await session.run(readTimerView)).value
  assert.ok(before.running && before.seconds > 60, JSON.stringify(before))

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
    15000,
  )
  console.log(`the new page answered the tray ${Date.now() - killed} ms after the crash`)
  assert.ok(Date.now() - killed < 10000, 'the page took too long to come back')
  assert.notEqual(webProcessOf(appPid)?.pid, webProcess.pid)
  await waitUntil(
    () => /⏸ 0:01 - Mobilapp/.test(trayProperty(appPid, 'ToolTip')),
    'the paused tray tooltip',
  )

  // Stop books the whole run with the description typed before the crash.
  const booked = (await control('GET', 'state')).timeLogs.length
  chooseTrayItem(appPid, '⏹ Stoppa timer')
  const entry = await waitUntil(
    async () => (await control('GET', 'state')).timeLogs[booked],
    'the booking',
  )
  assert.deepEqual(
    [entry.project_id, entry.description, entry.minutes],
    [2, 'Skissa inloggning', 2],
  )
  await waitUntil(() => /'Tallyra'/.test(trayProperty(appPid, 'ToolTip')), 'the idle tray')
} finally {
  await session.close()
  // The session went with the crash, so closing it may not end the program.
  if (appPid) {
    try {
      process.kill(appPid, 'SIGTERM')
    } catch {
      // It had ended.
    }
  }
}

// A new start of the program keeps the sign-in but not the run.
session = await startSession(program)
try {
  const fresh = await waitUntil(
    async () => (await session.run(readTimerView)).value,
    'the timer view',
  )
  assert.deepEqual([fresh.seconds, fresh.running, fresh.paused], [0, false, false])
  console.log('page crash checks passed')
} finally {
  await session.close()
}
