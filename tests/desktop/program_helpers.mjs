// What the desktop checks that drive the program through the page, the tray
// and its processes share.

import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import { spawnSync } from 'node:child_process'

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

/** Waits until `check` answers something true, and answers that. */
export async function waitUntil(check, what, timeoutMs = 15000) {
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

function trayCall(appPid, objectPath, ...args) {
  return spawnSync('gdbus', [
    'call',
    '--session',
    '--dest',
    `org.kde.StatusNotifierItem-${appPid}-1`,
    '--object-path',
    objectPath,
    '--method',
    ...args,
  ]).stdout.toString()
}

export function trayProperty(appPid, name) {
  return trayCall(
    appPid,
    '/StatusNotifierItem',
    'org.freedesktop.DBus.Properties.Get',
    'org.kde.StatusNotifierItem',
    name,
  )
}

/** Clicks the tray menu item whose label begins with `label`, as a tray host does. */
export function chooseTrayItem(appPid, label) {
  const layout = trayCall(
    appPid,
    '/MenuBar',
    'com.canonical.dbusmenu.GetLayout',
    '--',
    '0',
    '-1',
    '[]',
  )
  const item = [...layout.matchAll(/<\((\d+), \{[^}]*'label': <'([^']*)'>/g)].find((m) =>
    m[2].startsWith(label),
  )
  assert.ok(item, `no tray item ${label} in ${layout}`)
  trayCall(
    appPid,
    '/MenuBar',
    'com.canonical.dbusmenu.Event',
    '--',
    item[1],
    'clicked',
    '<int32 0>',
    '0',
  )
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
    await new Promise((resolve) => setTimeout(resolve, 100))
    ;[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Starta')).click()
  `,
    description,
  )
}
