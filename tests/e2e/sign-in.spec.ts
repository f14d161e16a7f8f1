import { mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { expect, test, type Page, type Route } from '@playwright/test'
import {
  commandsOf,
  holdCommand,
  installShell,
  releaseCommand,
  shellLog,
  type ShellCall,
} from './shell-stand-in'

const pageUrl = process.env.TALLYRA_E2E_PAGE_URL!
const serviceUrl = process.env.TALLYRA_E2E_SERVICE_URL!
const apiUrl = `${serviceUrl}/api`
const artefacts = fileURLToPath(new URL('../../build-e2e/artefacts/', import.meta.url))

const demo = { email: 'demo@tallyra.test', password: 'demo1234' }
const seededProjects = [
  { id: 1, name: 'Webbplats' },
  { id: 2, name: 'Mobilapp' },
  { id: 3, name: 'Intern administration' },
  { id: 4, name: 'Gammal kampanj' },
]

interface ServiceRequest {
  method: string
  path: string
  headers: Record<string, string>
}

async function control(method: string, path: string): Promise<unknown> {
  const response = await fetch(`${serviceUrl}/__control/${path}`, { method })
  if (!response.ok) throw new Error(`control ${method} ${path}: ${response.status}`)
  return response.status === 204 ? null : response.json()
}

async function serviceRequests(): Promise<string[]> {
  const requests = (await control('GET', 'requests')) as ServiceRequest[]
  return requests.map((r) => `${r.method} ${r.path.replace(/^\/api/, '')}`)
}

// The timer view, the frame's first view, loads today's entries on its own.
const withoutTodaysEntries = (requests: string[]) => requests.filter((r) => r !== 'GET /time-logs')

const storedItem = (page: Page, key: string) =>
  page.evaluate((name) => localStorage.getItem(name), key)

const spinner = (page: Page) => page.getByText('Laddar...')
const frameHeader = (page: Page) => page.locator('header.drag-region')
const signInButton = (page: Page) => page.getByRole('button', { name: 'Logga in' })

async function booted(page: Page): Promise<void> {
  await expect.poll(async () => (await commandsOf(page)).at(-1)).toBe('plugin:event|listen')
  await expect
    .poll(async () => (await commandsOf(page)).filter((c) => c === 'plugin:event|listen'))
    .toHaveLength(7)
}

async function signIn(page: Page): Promise<void> {
  await page.getByLabel('E-post').fill(demo.email)
  await page.getByLabel('Lösenord').fill(demo.password)
  await signInButton(page).click()
  await expect(frameHeader(page)).toBeVisible()
}

const trayMenus = (log: ShellCall[]) => log.filter((c) => c.cmd === 'update_tray_menu')

/** Holds every matching service request until `release` is called. */
async function holdRequests(page: Page, path: string) {
  const waiting: Route[] = []
  let released = false
  await page.route(`${apiUrl}${path}`, async (route) => {
    if (released) await route.continue()
    else waiting.push(route)
  })
  return {
    count: () => waiting.length,
    release: async () => {
      released = true
      for (const route of waiting.splice(0)) await route.continue()
    },
  }
}

test.beforeAll(() => {
  mkdirSync(artefacts, { recursive: true })
})

test.beforeEach(async ({ page }) => {
  await control('POST', 'reset')
  await installShell(page)
})

test('first start without a token shows the Swedish sign-in and asks the service nothing', async ({
  page,
}) => {
  await page.goto(pageUrl)
  await expect(signInButton(page)).toBeVisible()
  await expect(page.getByLabel('E-post')).toBeVisible()
  await expect(page.getByLabel('Lösenord')).toHaveAttribute('placeholder', '********')
  await expect(page.getByText('Desktop Timer')).toBeVisible()
  await expect(page.getByRole('link', { name: 'Glömt lösenordet?' })).toHaveAttribute(
    'href',
    `${serviceUrl}/forgot-password`,
  )
  const register = page.getByRole('link', { name: 'Skapa konto gratis' })
  await expect(register).toHaveAttribute('href', `${serviceUrl}/register`)
  await expect(register).toHaveAttribute('target', '_blank')
  await booted(page)
  expect(await serviceRequests()).toEqual([])
  await page.screenshot({ path: `${artefacts}sign-in.png` })

  // The web view's own validation stops a sign-in without a password.
  await page.getByLabel('E-post').fill(demo.email)
  await signInButton(page).click()
  await expect(page.locator('#password:invalid')).toHaveCount(1)
  expect(await serviceRequests()).toEqual([])
  expect(await storedItem(page, 'api_url')).toBeNull()
})

test('the tray gets its first status before the boot', async ({ page }) => {
  await page.goto(pageUrl)
  await booted(page)
  const log = await shellLog(page)
  // The page asks for the shell's clock before the application comes up.
  expect(log[0]!.cmd).toBe('get_boot_time')
  expect(log[1]).toEqual({ cmd: 'update_tray_tooltip', args: { tooltip: 'Tallyra' } })
  const title = log.findIndex((c) => c.cmd === 'update_tray_title')
  expect(log[title]!.args).toEqual({ title: '' })
  expect(title).toBeLessThan(log.findIndex((c) => c.cmd === 'plugin:event|listen'))
  expect(log.findIndex((c) => c.cmd === 'get_app_version')).toBeGreaterThan(0)
  expect(trayMenus(log)).toEqual([])
})

test('a wrong password shows the service message and keeps both fields', async ({ page }) => {
  await page.goto(pageUrl)
  await page.getByLabel('E-post').fill(demo.email)
  await page.getByLabel('Lösenord').fill('not-the-password')
  await signInButton(page).click()
  await expect(page.getByText('The provided credentials are incorrect.')).toBeVisible()
  await expect(page.getByLabel('E-post')).toHaveValue(demo.email)
  await expect(page.getByLabel('Lösenord')).toHaveValue('not-the-password')
  expect(await storedItem(page, 'api_token')).toBeNull()
  expect(await storedItem(page, 'api_url')).toBe(apiUrl)
  expect(await serviceRequests()).toEqual(['POST /login'])
})

test('signing in opens the frame on the timer view with projects and tray menu', async ({
  page,
}) => {
  await page.goto(pageUrl)
  await booted(page)
  await signIn(page)
  await expect(page.locator('nav button.text-primary-600')).toHaveText('Timer')
  await expect(page.getByTitle('Inställningar')).toBeVisible()
  await expect(page.getByTitle('Logga ut')).toBeVisible()
  expect(await storedItem(page, 'api_token')).toMatch(/^[0-9a-f]{48}$/)
  await expect
    .poll(async () => withoutTodaysEntries(await serviceRequests()))
    .toEqual(['POST /login', 'GET /projects'])
  await expect
    .poll(async () => trayMenus(await shellLog(page)).at(-1)?.args)
    .toEqual({
      projects: seededProjects,
      selectedProjectId: null,
      timerRunning: false,
      timerPaused: false,
    })
  await page.screenshot({ path: `${artefacts}frame.png` })

  await page.getByRole('button', { name: 'Tid' }).click()
  await expect(page.locator('nav button.text-primary-600')).toHaveText('Tid')
})

test('a restart with a valid token keeps the spinner until user, projects and tray menu', async ({
  page,
}) => {
  await page.goto(pageUrl)
  await signIn(page)
  const user = await holdRequests(page, '/user')
  const projects = await holdRequests(page, '/projects')
  await control('DELETE', 'requests')
  await page.reload()

  await expect.poll(() => user.count()).toBe(1)
  await expect(spinner(page)).toBeVisible()
  await user.release()

  await expect.poll(() => projects.count()).toBe(2)
  await expect(spinner(page)).toBeVisible()
  await holdCommand(page, 'update_tray_menu')
  await projects.release()

  await expect.poll(async () => trayMenus(await shellLog(page)).length).toBeGreaterThan(0)
  await expect(spinner(page)).toBeVisible()
  await expect(frameHeader(page)).toHaveCount(0)
  expect(await commandsOf(page)).not.toContain('plugin:event|listen')
  await releaseCommand(page, 'update_tray_menu')

  await expect(frameHeader(page)).toBeVisible()
  await expect(page.locator('nav button.text-primary-600')).toHaveText('Timer')
  await booted(page)
  expect(withoutTodaysEntries(await serviceRequests())).toEqual([
    'GET /user',
    'GET /projects',
    'GET /projects',
  ])
})

test('a stored token that the service rejects leads to the sign-in without a message', async ({
  page,
}) => {
  await page.goto(pageUrl)
  await page.evaluate(() => localStorage.setItem('api_token', 'revoked-token'))
  await page.reload()
  await expect(signInButton(page)).toBeVisible()
  await booted(page)
  await expect(page.locator('.bg-red-50')).toHaveCount(0)
  expect(await storedItem(page, 'api_token')).toBeNull()
  expect(await serviceRequests()).toEqual(['GET /user'])
  expect(trayMenus(await shellLog(page))).toEqual([])
})

test('an answer without a user leaves the frame closed', async ({ page }) => {
  await page.route(`${apiUrl}/login`, (route) => route.fulfill({ json: { token: 'no-user' } }))
  await page.goto(pageUrl)
  await booted(page)
  await page.getByLabel('E-post').fill(demo.email)
  await page.getByLabel('Lösenord').fill(demo.password)
  await signInButton(page).click()
  await expect.poll(() => storedItem(page, 'api_token')).toBe('no-user')
  await expect(signInButton(page)).toBeEnabled()
  await expect(frameHeader(page)).toHaveCount(0)

  await page.route(`${apiUrl}/user`, (route) => route.fulfill({ status: 204 }))
  await page.reload()
  await expect(signInButton(page)).toBeVisible()
  await booted(page)
  await expect(frameHeader(page)).toHaveCount(0)
  expect(await storedItem(page, 'api_token')).toBeNull()
})

test('signing out returns to the sign-in, drops the token and leaves the tray menu alone', async ({
  page,
}) => {
  await page.goto(pageUrl)
  await booted(page)
  await signIn(page)
  await expect.poll(async () => trayMenus(await shellLog(page)).length).toBeGreaterThan(0)
  const token = await storedItem(page, 'api_token')
  const menusBefore = trayMenus(await shellLog(page)).length

  await page.getByTitle('Logga ut').click()
  await expect(signInButton(page)).toBeVisible()
  await expect(page.getByLabel('E-post')).toHaveValue('')
  expect(await storedItem(page, 'api_token')).toBeNull()
  const requests = (await control('GET', 'requests')) as ServiceRequest[]
  const logout = requests.find((r) => r.path === '/api/logout')
  expect(logout?.headers.authorization).toBe(`Bearer ${token}`)
  const state = (await control('GET', 'state')) as { signed_in_sessions: number }
  expect(state.signed_in_sessions).toBe(0)
  expect(trayMenus(await shellLog(page))).toHaveLength(menusBefore)
})
