// What several WebDriver checks share: the program's processes, waiting,
// reading the timer view, and the demo service's control interface.

import { readdirSync, readFileSync } from 'node:fs'

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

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

/** Polls `check` every 200 ms until it answers something true. */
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
