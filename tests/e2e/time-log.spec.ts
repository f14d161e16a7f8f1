import { expect, test } from '@playwright/test'
import { installShell } from './shell-stand-in'
import { control, pageUrl, signIn, utcDate, type ServiceRequest } from './views'

/** The time-log requests from the first load of the seven-day list on. */
async function timeLogRequests(): Promise<ServiceRequest[]> {
  const requests = await control<ServiceRequest[]>('GET', 'requests')
  // The timer view, shown first, loads today's entries on its own.
  const first = requests.findIndex(
    (r) => r.path === '/api/time-logs' && r.query.from === utcDate(7),
  )
  return first < 0 ? [] : requests.slice(first).filter((r) => r.path.startsWith('/api/time-logs'))
}

// The page's "today" is the local date and its window ends on the UTC date;
// with the browser on UTC both are the same day, so the titles are fixed.
test.use({ timezoneId: 'UTC' })

test.beforeEach(async ({ page }) => {
  await control('POST', 'reset')
  await installShell(page)
})

test('an entry added by hand can be edited and deleted', async ({ page }) => {
  await page.goto(pageUrl)
  await signIn(page)
  await page.locator('nav').getByRole('button', { name: 'Tid' }).click()

  // The seeded entries of the last seven days: 90 + 30 + 120 + 45 + 240 minutes.
  await expect(page.getByText('Senaste 7 dagarna')).toBeVisible()
  await expect(page.getByText('8t 45m')).toBeVisible()
  await expect(page.locator('section h3').first()).toHaveText('Idag')
  await expect.poll(async () => (await timeLogRequests()).length).toBe(1)
  const [list] = await timeLogRequests()
  expect(list!.query).toEqual({ from: utcDate(7), to: utcDate(0) })

  await page.getByRole('button', { name: 'Lägg till tid' }).click()
  await page.locator('select').selectOption({ label: 'Mobilapp (Nordljus Design)' })
  await expect(page.locator('input[type="date"]')).toHaveValue(utcDate(0))
  await page.getByLabel('timmar').fill('1')
  await page.getByLabel('minuter').fill('15')
  await page.getByPlaceholder('Vad jobbar du med?').fill('Handlagd post')
  await page.getByLabel('Fakturerbar').uncheck()
  await page.getByRole('button', { name: 'Lägg till tid' }).click()

  const row = page.locator('li', { hasText: 'Handlagd post' })
  await expect(row).toContainText('Mobilapp')
  await expect(row).toContainText('1t 15m')
  await expect(page.locator('section', { has: row }).locator('h3')).toHaveText('Idag')
  await expect(page.getByText('10t 0m')).toBeVisible()
  const created = (await timeLogRequests()).find((r) => r.method === 'POST')!
  expect(JSON.stringify(created.body)).toBe(
    JSON.stringify({
      project_id: 2,
      date: utcDate(0),
      minutes: 75,
      description: 'Handlagd post',
      is_billable: false,
    }),
  )

  await row.getByTitle('Redigera').click()
  const editor = page.locator('li', { has: page.getByPlaceholder('Beskrivning') })
  await expect(editor.locator('input[type="number"]').first()).toHaveValue('1')
  await expect(editor.locator('input[type="number"]').last()).toHaveValue('15')
  await expect(editor.getByPlaceholder('Beskrivning')).toHaveValue('Handlagd post')
  await editor.locator('input[type="number"]').first().fill('2')
  await editor.locator('input[type="number"]').last().fill('0')
  await editor.getByPlaceholder('Beskrivning').fill('Rättad post')
  await editor.getByRole('button', { name: 'Spara' }).click()

  const edited = page.locator('li', { hasText: 'Rättad post' })
  await expect(edited).toContainText('2t 0m')
  await expect(page.getByPlaceholder('Beskrivning')).toHaveCount(0)
  const patch = (await timeLogRequests()).find((r) => r.method === 'PATCH')!
  expect(patch.path).toMatch(/^\/api\/time-logs\/\d+$/)
  expect(JSON.stringify(patch.body)).toBe(
    JSON.stringify({ minutes: 120, description: 'Rättad post' }),
  )

  const questions: string[] = []
  page.once('dialog', (dialog) => {
    questions.push(dialog.message())
    void dialog.accept()
  })
  await edited.getByTitle('Ta bort').click()
  await expect(page.locator('li', { hasText: 'Rättad post' })).toHaveCount(0)
  expect(questions).toEqual(['Ta bort 2t 0m?'])
  await expect(page.getByText('8t 45m')).toBeVisible()
  const requests = await timeLogRequests()
  expect(requests.map((r) => r.method)).toEqual([
    'GET',
    'POST',
    'GET',
    'PATCH',
    'GET',
    'DELETE',
    'GET',
  ])
  expect(requests.find((r) => r.method === 'DELETE')!.path).toBe(patch.path)
})

test('a save that ends while another entry is open leaves that editor alone', async ({ page }) => {
  let release!: () => void
  const held = new Promise<void>((resolve) => (release = resolve))
  await page.route(/\/api\/time-logs\/\d+$/, async (route) => {
    await held
    await route.continue()
  })
  await page.goto(pageUrl)
  await signIn(page)
  await page.locator('nav').getByRole('button', { name: 'Tid' }).click()
  const rows = page.locator('main li')
  await expect(rows).toHaveCount(5)

  await rows.nth(0).getByTitle('Redigera').click()
  await page.getByRole('button', { name: 'Spara' }).click()
  await rows.nth(1).getByTitle('Redigera').click()
  await page.getByPlaceholder('Beskrivning').fill('Pågående ändring')
  release()
  await expect
    .poll(async () => (await timeLogRequests()).map((r) => r.method))
    .toEqual(['GET', 'PATCH', 'GET'])
  await expect(page.getByRole('button', { name: 'Spara' })).toBeEnabled()
  await expect(page.getByPlaceholder('Beskrivning')).toHaveValue('Pågående ändring')
})
