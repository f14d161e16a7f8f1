// The automation build of the program driven through WebKitWebDriver, against
// a demo service of its own on the build's port: signs in, then
//   - times the tray's rebuild for many projects through the real D-Bus path;
//   - opens the Time view with many entries in the last seven days and times
//     it until its rows are shown, with the longest gap between two frames;
//   - times a command's round trip through WebKit (post, native answer,
//     promise settled).
//   node bench/program-session.mjs PROGRAM PORT
// prints "tray N UPDATE_MS LAYOUT_MS", "time_view N OPENINGS SHOWN_MS/GAP_MS..."
// and "round_trip BATCHES CALLS MEAN_MS..." lines.
import { spawnSync } from 'node:child_process'
import { readFileSync, readdirSync } from 'node:fs'
import { startFakeService } from '../tools/fake-service/server.mjs'
import { startSession } from '../tests/desktop/webdriver.mjs'

const program = process.argv[2]
const port = Number(process.argv[3])
const trayCounts = (process.env.TRAY_COUNTS ?? '1 100 1000 10000 50000')
  .split(' ')
  .filter(Boolean)
  .map(Number)
const entryCounts = (process.env.TIME_VIEW_ENTRIES ?? '1000 10000')
  .split(' ')
  .filter(Boolean)
  .map(Number)
const openings = 3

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

function programPid() {
  const pid = tree(process.pid).find(
    (p) => readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'tallyra',
  )
  if (!pid) throw new Error('the program is not running under WebKitWebDriver')
  return pid
}

// N entries spread over today and the six days before, on the demo projects.
function weekOfEntries(count) {
  const day = (n) => new Date(Date.now() - n * 86_400_000).toISOString().slice(0, 10)
  return Array.from({ length: count }, (_, i) => ({
    id: 1000 + i,
    project_id: 1 + (i % 3),
    date: day(i % 7),
    minutes: 15 + (i % 120),
    description: i % 4 ? `Post ${i}` : null,
    start_time: null,
    end_time: null,
    is_billable: true,
  }))
}

const service = await startFakeService({ port })
const session = await startSession(program)
try {
  await session.waitForText('Logga in')
  await session.signInAsDemo()
  await session.waitForText('Uppgifter')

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

  for (const count of entryCounts) {
    service.state.timeLogs = weekOfEntries(count)
    const samples = []
    for (let i = 0; i < openings; i++) {
      // From the Timer view to the Time view, as the bottom navigation does;
      // the longest gap between frames is the longest the window froze.
      const opened = await session.run(`
        const navigation = [...document.querySelectorAll('nav button')]
        navigation[0].click()
        await new Promise((resolve) => setTimeout(resolve, 500))
        let longest = 0
        let last = performance.now()
        let watching = true
        const frame = (now) => {
          longest = Math.max(longest, now - last)
          last = now
          if (watching) requestAnimationFrame(frame)
        }
        requestAnimationFrame(frame)
        const start = performance.now()
        navigation[1].click()
        // Day titles are the Time view's own.
        while (!document.querySelector('main section h3 + ul li')) {
          if (performance.now() - start > 120000) return 'no rows after 120 s'
          await new Promise((resolve) => setTimeout(resolve, 10))
        }
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))
        const shown = performance.now() - start
        await new Promise((resolve) => setTimeout(resolve, 500))
        watching = false
        return [shown, longest]`)
      if (!Array.isArray(opened.value)) throw new Error(`time view: ${JSON.stringify(opened)}`)
      samples.push(opened.value.map((ms) => ms.toFixed(0)).join('/'))
    }
    console.log(`time_view ${count} ${openings} ${samples.join(', ')}`)
  }
  service.state.timeLogs = []

  // WebKit's clock for pages counts whole milliseconds, so the mean over many
  // calls in a row stands for one.
  const batches = 5
  const calls = 500
  const trip = await session.run(`
    const message = JSON.stringify({ cmd: 'get_app_version', args: {} })
    const means = []
    for (let batch = 0; batch < ${batches}; batch++) {
      const start = performance.now()
      for (let i = 0; i < ${calls}; i++) await window.webkit.messageHandlers.ipc.postMessage(message)
      means.push((performance.now() - start) / ${calls})
    }
    return means`)
  if (!Array.isArray(trip.value)) throw new Error(`round trip: ${JSON.stringify(trip)}`)
  console.log(`round_trip ${batches} ${calls} ${trip.value.map((ms) => ms.toFixed(3)).join(', ')}`)
} finally {
  await session.close()
  await service.close()
}
