import { expect, test, type Page } from '@playwright/test'
import { commandsOf, emitShellEvent, installShell } from './shell-stand-in'

const pageUrl = process.env.TALLYRA_E2E_PAGE_URL!
const serviceUrl = process.env.TALLYRA_E2E_SERVICE_URL!

const demo = { email: 'demo@tallyra.test', password: 'demo1234' }

async function control(method: string, path: string): Promise<void> {
  const response = await fetch(`${serviceUrl}/__control/${path}`, { method })
  if (!response.ok) throw new Error(`control ${method} ${path}: ${response.status}`)
}

async function booted(page: Page): Promise<void> {
  await expect
    .poll(async () => (await commandsOf(page)).filter((c) => c === 'plugin:event|listen'))
    .toHaveLength(7)
}

const navigationTexts = (page: Page) => page.locator('nav button').allTextContents()

test.beforeEach(async ({ page }) => {
  await control('POST', 'reset')
  await installShell(page)
})

test('the menu opens About and Help, and English in Settings reaches the frame', async ({
  page,
}) => {
  await page.goto(pageUrl)
  await booted(page)

  // Both dialogs open over the sign-in view.
  await emitShellEvent(page, 'show-about', null)
  const about = page.locator('body > div.fixed', { hasText: 'Tallyra Desktop' })
  await expect(about).toBeVisible()
  await expect(about.getByText('Version 0.1.0')).toBeVisible()
  await expect(about.getByRole('link', { name: 'Kontakta support' })).toHaveAttribute(
    'target',
    '_blank',
  )

  await emitShellEvent(page, 'show-help', '')
  await emitShellEvent(page, 'show-help', 'shortcuts')
  const help = page.locator('body > div.fixed', { hasText: 'Kortkommandon' })
  await expect(help).toBeVisible()
  await expect(help.locator('kbd')).toHaveText(['⌘⌥S', '⌘⌥P', '⌘⌥X'])
  // Help lies above About: a click in the corner hits Help's backdrop only.
  await page.mouse.click(4, 4)
  await expect(help).toHaveCount(0)
  await expect(about).toBeVisible()
  await about.getByRole('button', { name: 'Stäng' }).click()
  await expect(about).toHaveCount(0)

  await page.getByLabel('E-post').fill(demo.email)
  await page.getByLabel('Lösenord').fill(demo.password)
  await page.getByRole('button', { name: 'Logga in' }).click()
  await expect(page.locator('header.drag-region')).toBeVisible()
  expect(await navigationTexts(page)).toEqual(['Timer', 'Tid', 'Uppgifter', 'Utlägg', 'Körjournal'])

  await page.getByTitle('Inställningar').click()
  await page.getByRole('button', { name: 'English' }).click()
  await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible()
  expect(await navigationTexts(page)).toEqual(['Timer', 'Time', 'Tasks', 'Expenses', 'Mileage'])
  expect(await page.evaluate(() => localStorage.getItem('locale'))).toBe('en')
  await page.mouse.click(4, 4)
  await expect(page.getByRole('heading', { name: 'Settings' })).toHaveCount(0)
  await expect(page.getByTitle('Settings')).toBeVisible()

  // The next start speaks English from the first text on.
  await page.reload()
  await booted(page)
  expect(await navigationTexts(page)).toEqual(['Timer', 'Time', 'Tasks', 'Expenses', 'Mileage'])
})

test('a stored regional code speaks English and Settings marks no language', async ({ page }) => {
  await page.addInitScript(() => localStorage.setItem('locale', 'sv-SE'))
  await page.goto(pageUrl)
  await booted(page)
  await page.getByLabel('Email').fill(demo.email)
  await page.getByLabel('Password').fill(demo.password)
  await page.getByRole('button', { name: 'Log in' }).click()
  await expect(page.locator('header.drag-region')).toBeVisible()
  expect(await navigationTexts(page)).toEqual(['Timer', 'Time', 'Tasks', 'Expenses', 'Mileage'])

  await page.getByTitle('Settings').click()
  const languages = page.getByRole('button', { name: /^(Svenska|English)$/ })
  await expect(languages).toHaveCount(2)
  for (const button of await languages.all()) {
    await expect(button).not.toHaveClass(/border-primary-500/)
  }
})
