import { expect, test, type Page } from '@playwright/test'
import { emitShellEvent, installShell, shellLog } from './shell-stand-in'
import { control, pageUrl, signIn, type ServiceRequest } from './views'

async function bookedEntries(): Promise<ServiceRequest[]> {
  const requests = await control<ServiceRequest[]>('GET', 'requests')
  return requests.filter((r) => r.method === 'POST' && r.path === '/api/time-logs')
}

async function signedInWithEvents(page: Page): Promise<void> {
  await page.goto(pageUrl)
  await signIn(page)
  // The shell's events reach the page only once all seven are subscribed.
  await expect
    .poll(async () => (await shellLog(page)).filter((c) => c.cmd === 'plugin:event|listen'))
    .toHaveLength(7)
}

const lastArgs = async (page: Page, cmd: string) =>
  (await shellLog(page)).filter((c) => c.cmd === cmd).at(-1)?.args

const description = (page: Page) => page.getByPlaceholder('Vad jobbar du med?')
const todayRow = (page: Page, text: string) => page.locator('li.today-entry', { hasText: text })

test.use({ timezoneId: 'UTC' })

test.beforeEach(async ({ page }) => {
  await control('POST', 'reset')
  await installShell(page)
})

test('a run on a project, stopped with a description, is booked rounded and listed today', async ({
  page,
}) => {
  await page.clock.install()
  await signedInWithEvents(page)
  // Seeded for today: 90 + 30 minutes.
  await expect(page.locator('.today-total')).toHaveText('2t 0m')

  await page.getByLabel('Projekt').selectOption({ label: 'Webbplats (Acme AB)' })
  await page.getByRole('button', { name: 'Starta' }).click()
  await expect(page.getByText('Kör', { exact: true })).toBeVisible()
  await expect(page.locator('.timer-project')).toHaveText('Webbplats · Acme AB')
  await page.clock.runFor(61_000)
  await expect(page.locator('.timer-clock')).toHaveText('00:01:01')
  await expect.poll(() => lastArgs(page, 'update_tray_title')).toEqual({ title: '▶ 0:01' })

  await description(page).fill('  Ny kontaktsida ')
  await page.getByRole('button', { name: 'Stopp' }).click()

  const row = todayRow(page, 'Ny kontaktsida')
  await expect(row).toContainText('Webbplats')
  // Two started minutes, up to the demo user's step of 15.
  await expect(row).toContainText('0t 15m')
  await expect(page.locator('.today-total')).toHaveText('2t 15m')
  await expect(page.locator('.timer-clock')).toHaveText('00:00:00')
  await expect(description(page)).toHaveValue('')
  const [booked] = await bookedEntries()
  expect(Object.keys(booked!.body as object)).toEqual([
    'project_id',
    'date',
    'minutes',
    'end_time',
    'is_billable',
    'description',
    'start_time',
  ])
  expect(booked!.body).toMatchObject({
    project_id: 1,
    minutes: 15,
    is_billable: true,
    description: 'Ny kontaktsida',
  })
  await expect
    .poll(() => lastArgs(page, 'update_tray_menu'))
    .toMatchObject({ selectedProjectId: 1, timerRunning: false, timerPaused: false })
})

test('a stop from the tray brings the timer view forward and books the run there', async ({
  page,
}) => {
  await signedInWithEvents(page)
  await emitShellEvent(page, 'tray-project-select', 2)
  await expect(page.getByLabel('Projekt')).toHaveValue('2')
  await emitShellEvent(page, 'tray-timer-start', null)
  await expect(page.getByText('Kör', { exact: true })).toBeVisible()

  // From another view the timer view comes back fresh, without a description.
  await page.locator('nav').getByRole('button', { name: 'Tid' }).click()
  await emitShellEvent(page, 'tray-timer-stop', null)
  await expect(page.getByText('Ange en beskrivning innan du sparar')).toBeVisible()
  await expect(description(page)).toBeFocused()
  // Red, even over the focus colour of the page's own input rule.
  await expect(description(page)).toHaveCSS('border-top-color', 'oklch(0.637 0.237 25.331)')
  const windowCalls = (await shellLog(page))
    .map((c) => c.cmd)
    .filter((cmd) => cmd.startsWith('plugin:window|'))
  expect(windowCalls).toEqual(['plugin:window|show', 'plugin:window|set_focus'])
  expect(await bookedEntries()).toEqual([])
  await expect(page.getByText('Kör', { exact: true })).toBeVisible()

  await description(page).fill('Buggfix i inloggningen')
  await emitShellEvent(page, 'tray-timer-stop', null)
  await expect(todayRow(page, 'Buggfix i inloggningen')).toContainText('Mobilapp')
  const [booked] = await bookedEntries()
  // Started from the tray: nobody recorded when.
  expect(booked!.body).not.toHaveProperty('start_time')
  expect(booked!.body).toMatchObject({ project_id: 2, description: 'Buggfix i inloggningen' })
  await expect.poll(() => lastArgs(page, 'update_tray_tooltip')).toEqual({ tooltip: 'Tallyra' })
  await expect
    .poll(() => lastArgs(page, 'update_tray_menu'))
    .toMatchObject({ selectedProjectId: 2, timerRunning: false, timerPaused: false })
})
