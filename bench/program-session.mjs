// The program's own page driven through WebKitWebDriver: signs in against the
// demo service, starts the timer and reads what the running timer costs, then
// times the tray's rebuild for many projects through the real D-Bus path.
//   node bench/program-session.mjs PROGRAM
// prints "timer_cpu PERCENT" and "tray N UPDATE_MS LAYOUT_MS" lines.
import { spawnSync } from 'node:child_process'
import { readFileSync, readdirSync } from 'node:fs'
import { startSession } from '../tests/desktop/webdriver.mjs'

const program = process.argv[2]
const cpuSeconds = Number(process.env.TIMER_SECONDS || 20)
const trayCounts = (process.env.TRAY_COUNTS ?? '1 100 1000 10000 50000')
  .split(' ')
  .filter(Boolean)
  .map(Number)

function children(pid) {
  return readdirSync(`/proc/${pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean),
  )
}

function tree(pid) {
  try {
    return [String(pid), ...children(pid).flatMap(tree)]
  } catch {
    return [] // ended meanwhile
  }
}

// User and system clock ticks of a process tree (/proc/PID/stat fields 14 and 15).
function cpuTicks(pids) {
  let ticks = 0
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
      ticks += Number(fields[11]) + Number(fields[12])
    } catch {
      // ended meanwhile
    }
  }
  return ticks
}

function programPid() {
  const pid = tree(process.pid).find(
    (p) => readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'tallyra',
  )
  if (!pid) throw new Error('the program is not running under WebKitWebDriver')
  return pid
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
const session = await startSession(program)
try {
  await session.waitForText('Logga in')
  await session.signInAsDemo()
  await session.waitForText('Uppgifter')
  const started = await session.run(`
    for (let i = 0; i < 100; i++) {
      const select = document.querySelector('select')
      if (select && select.options.length > 1) {
        select.selectedIndex = 1
        select.dispatchEvent(new Event('change', { bubbles: true }))
        await new Promise((resolve) => setTimeout(resolve, 100))
        document.querySelector('button.bg-primary-600').click()
        return true
      }
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
    return document.body.innerHTML.slice(0, 3000)
  `)
  if (started.value !== true) {
    throw new Error(`could not start the timer: ${JSON.stringify(started).slice(0, 2000)}`)
  }
  await session.waitForText('Stopp')
  // The first seconds after the start still load the view's entries and run
  // its transitions; the steady tick is what a running timer costs.
  await sleep(10000)

  const pids = tree(programPid())
  const before = cpuTicks(pids)
  const each = pids.map((pid) => cpuTicks([pid]))
  await sleep(cpuSeconds * 1000)
  for (const [i, pid] of pids.entries()) {
    const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
    console.error(`${name}: ${((cpuTicks([pid]) - each[i]) / cpuSeconds).toFixed(1)} %`)
  }
  const ticksPerSecond = 100 // USER_HZ on Linux
  const percent = ((cpuTicks(pids) - before) / ticksPerSecond / cpuSeconds) * 100
  console.log(`timer_cpu ${percent.toFixed(1)}`)

  const trayName = `org.kde.StatusNotifierItem-${programPid()}-1`
  for (const count of trayCounts) {
    const update = await session.run(
      `const projects = Array.from({ length: ${count} }, (_, i) => ({ id: i + 1, name: 'Project ' + (i + 1) }))
       const message = JSON.stringify({ cmd: 'update_tray_menu', args: { projects, selectedProjectId: 1, timerRunning: true, timerPaused: false } })
       const start = performance.now()
       await window.webkit.messageHandlers.ipc.postMessage(message)
       return performance.now() - start`,
    )
    if (typeof update.value !== 'number') {
      throw new Error(`update_tray_menu: ${JSON.stringify(update)}`)
    }
    const start = performance.now()
    const layout = spawnSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        trayName,
        '--object-path',
        '/MenuBar',
        '--method',
        'com.canonical.dbusmenu.GetLayout',
        '--',
        '0',
        '-1',
        '[]',
      ],
      { encoding: 'utf8', maxBuffer: 1 << 30 },
    )
    const layoutMs = performance.now() - start
    if (layout.status !== 0 || !layout.stdout.includes(`Project ${count}`)) {
      throw new Error(`GetLayout for ${count} projects: ${layout.stderr}`)
    }
    console.log(`tray ${count} ${update.value.toFixed(1)} ${layoutMs.toFixed(1)}`)
  }
} finally {
  await session.close()
}
