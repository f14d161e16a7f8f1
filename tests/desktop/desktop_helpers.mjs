// What the desktop checks share: waiting, the program's processes, its tray
// over D-Bus, the timer view, and the demo service's control interface.

import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import { spawnSync } from 'node:child_process'

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

function shown(value) {
  if (value instanceof Error) return value.message
  if (value !== null && typeof value === 'object') return JSON.stringify(value)
  return String(value)
}

/**
 * Calls `check` every 200 ms until it answers something true, and answers
 * that. Past `timeoutMs` it throws with `what` and the last answer or error.
 */
export async function waitUntil(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs
  let last
  for (;;) {
    try {
      last = await check()
      if (last) return last
    } catch (error) {
      last = error
    }
    if (Date.now() >= end) break
    await pause(200)
  }
  const seen = last === undefined || last === false || last === null ? '' : `: ${shown(last)}`
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${seen}`)
}

/** The processes whose parent is `parent`, as { pid, name }. */
export function childrenOf(parent) {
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

export function webProcessOf(appPid) {
  return childrenOf(appPid).find((child) => child.name.startsWith('WebKitWebProces'))
}

/** The program that a WebDriver session started. */
export function programOf(session) {
  return childrenOf(session.driverPid).find((child) => webProcessOf(child.pid))?.pid
}

// A method call on the program's tray, on the session bus or on the bus at
// `address`; answers what gdbus printed.
function trayCall(appPid, objectPath, args, address) {
  const call = spawnSync('gdbus', [
    'call',
    ...(address ? ['--address', address] : ['--session']),
    '--dest',
    `org.kde.StatusNotifierItem-${appPid}-1`,
    '--object-path',
    objectPath,
    '--method',
    ...args,
  ])
  return { ok: call.status === 0, out: call.stdout.toString(), err: call.stderr.toString() }
}

export function trayProperty(appPid, name, { address } = {}) {
  return trayCall(
    appPid,
    '/StatusNotifierItem',
    ['org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', name],
    address,
  ).out
}

/** A left click on the tray icon, as a notification area sends it. */
export function clickTrayIcon(appPid) {
  const click = trayCall(appPid, '/StatusNotifierItem', [
    'org.kde.StatusNotifierItem.Activate',
    '0',
    '0',
  ])
  assert.ok(click.ok, `the tray took no click: ${click.err}`)
}

/** The tray menu's whole layout, as gdbus prints it. */
export function trayLayout(appPid) {
  return trayCall(appPid, '/MenuBar', ['com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]'])
    .out
}

/** Clicks the tray menu item whose label begins with `label`, as a tray host does. */
export function chooseTrayItem(appPid, label) {
  const layout = trayLayout(appPid)
  const item = [...layout.matchAll(/<\((\d+), \{[^}]*'label': <'([^']*)'>/g)].find((m) =>
    m[2].startsWith(label),
  )
  assert.ok(item, `no tray item ${label} in ${layout}`)
  trayCall(appPid, '/MenuBar', [
    'com.canonical.dbusmenu.Event',
    '--',
    item[1],
    'clicked',
    '<int32 0>',
    '0',
  ])
}

/** A page script: what the timer view shows, or null when it is not shown. */
export const readTimerView = `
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

/** What the timer view shows, or null when it is not shown. */
export async function timerView(session) {
  return (await session.run(readTimerView)).value
}

/** Signs in as the demo user and starts a run on Mobilapp with a description. */
export async function startRun(session, description) {
  await session.waitForText('Logga in')
  await session.signInAsDemo()
  await session.waitForText('Mobilapp')
  await session.run(
    `
    const select = document.querySelector('#timer-project')
    select.selectedIndex = [...select.options].findIndex((o) => o.textContent.includes('Mobilapp'))
    select.dispatchEvent(new Event('change'))
    const field = document.querySelector('#timer-description')
    field.value = args[0]
    field.dispatchEvent(new Event('input', { bubbles: true }))
  `,
    description,
  )
  // Start takes a click once the page has taken the project.
  const start = `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Starta'))`
  await waitUntil(
    async () => (await session.run(`return !${start}.disabled`)).value,
    'Start to be enabled',
  )
  await session.run(`${start}.click()`)
}

/** A call of the demo service's control interface; answers its JSON or null. */
export async function serviceControl(method, path, body) {
  const serviceBase = process.env.TALLYRA_API_BASE_URL.replace(/\/api$/, '')
  const response = await fetch(`${serviceBase}/__control/${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  return response.status === 204 ? null : response.json()
}

/**
 * Closes the WebDriver session and ends the program: a session that went
 * with a crashed page may not end the program when it closes.
 */
export async function endProgram(session, appPid) {
  await session.close()
  if (!appPid) return
  try {
    process.kill(appPid, 'SIGTERM')
  } catch {
    // It had ended.
  }
}
