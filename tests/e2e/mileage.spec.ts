import { expect, test, type Page } from '@playwright/test'
import { installShell } from './shell-stand-in'
import { control, signInAndOpen, utcDate, type ServiceRequest } from './views'

const nbsp = '\u00a0'
const kr = (text: string) => text.replaceAll(' ', nbsp) + `${nbsp}kr`

interface StoredTrip {
  id: number
  from_location: string
  distance_km: number | string
  rate_per_km: number | string
  purpose: string | null
  project_id: number | null
}

const storedTrips = async () =>
  (await control<{ mileageLogs: StoredTrip[] }>('GET', 'state')).mileageLogs

const rows = (page: Page) => page.locator('main li')
const summary = (page: Page) => page.locator('main div', { hasText: /^Senaste 30 dagarna/ })

// The window's ends are UTC dates; a UTC page keeps the expected dates simple.
test.use({ timezoneId: 'UTC' })

test.beforeEach(async ({ page }) => {
  await control('POST', 'reset')
  await installShell(page)
})

test('adds, edits and deletes a trip with its amounts against the service', async ({ page }) => {
  await signInAndOpen(page, 'Körjournal')
  // The seeded trip of 35 days ago falls outside the window.
  await expect(rows(page)).toHaveCount(2)
  await expect(rows(page).first()).toContainText('Stockholm → Uppsala')
  await expect(rows(page).first()).toContainText(`${utcDate(2)}70 km`)
  // The seeded rate is 25 per mil (10 km): 70 km come to 175 kr.
  await expect(rows(page).first().locator('.font-bold')).toHaveText(kr('175,00'))
  await expect(summary(page).last()).toContainText('Senaste 30 dagarna: 134.5 km')
  await expect(summary(page).last()).toContainText(kr('336,25'))

  await page.getByRole('button', { name: 'Lägg till körning' }).click()
  await expect(page.getByLabel('Ersättning/mil')).toHaveValue('25')
  await page.getByLabel('Från').fill('Solna')
  await page.getByLabel('Till').fill('Kista')
  await page.getByLabel('Avstånd (km)').fill('12,4')
  await page.getByLabel('Ersättning/mil').fill('25,0')
  await page.getByPlaceholder('Syfte').fill('Workshop')
  await page.locator('select').selectOption({ label: 'Webbplats (Acme AB)' })
  await page.getByRole('button', { name: 'Lägg till körning' }).click()
  const added = rows(page).filter({ hasText: 'Solna → Kista' })
  await expect(added.locator('.font-bold')).toHaveText(kr('31,00'))
  await expect(added).toContainText('Workshop')
  await expect(summary(page).last()).toContainText('146.9 km')
  await expect(summary(page).last()).toContainText(kr('367,25'))

  await added.locator('button').nth(0).click()
  const form = rows(page).filter({ has: page.getByLabel('Avstånd (km)') })
  await form.getByLabel('Avstånd (km)').fill('15')
  await form.getByPlaceholder('Syfte').fill('')
  await form.locator('select').selectOption({ label: 'Projekt (valfritt)' })
  await form.getByRole('button', { name: 'Spara' }).click()
  await expect(added.locator('.font-bold')).toHaveText(kr('37,50'))
  const saved = (await storedTrips()).find((t) => t.from_location === 'Solna')!
  // An emptied purpose or project is left out of the edit, so both stay.
  expect(saved).toMatchObject({
    distance_km: 15,
    rate_per_km: 25,
    purpose: 'Workshop',
    project_id: 1,
  })

  page.once('dialog', (dialog) => {
    expect(dialog.message()).toBe('Ta bort Solna - Kista?')
    void dialog.accept()
  })
  await added.locator('button').nth(1).click()
  await expect(added).toHaveCount(0)
  expect((await storedTrips()).map((t) => t.id)).not.toContain(saved.id)

  const requests = await control<ServiceRequest[]>('GET', 'requests')
  const trips = requests.filter((r) => r.path.startsWith('/api/mileage-logs'))
  const window = { from: utcDate(30), to: utcDate(0) }
  expect(trips.map((r) => `${r.method} ${r.path.slice(4)}`)).toEqual([
    'GET /mileage-logs',
    'POST /mileage-logs',
    'GET /mileage-logs',
    `PATCH /mileage-logs/${saved.id}`,
    'GET /mileage-logs',
    `DELETE /mileage-logs/${saved.id}`,
    'GET /mileage-logs',
  ])
  expect(trips[0]!.query).toEqual(window)
  expect(trips[1]!.body).toEqual({
    project_id: 1,
    date: utcDate(0),
    from_location: 'Solna',
    to_location: 'Kista',
    distance_km: 12.4,
    purpose: 'Workshop',
    is_round_trip: false,
    is_billable: true,
    rate_per_km: 25,
  })
})

test('rows fit the narrow window: purpose and project are cut, nothing overlaps', async ({
  page,
}) => {
  const trip = (id: number, purpose: string | null, project: string | null) => ({
    id,
    project_id: project === null ? null : id,
    project: project === null ? null : { name: project },
    date: utcDate(id),
    from_location: 'Stockholm',
    to_location: 'Uppsala',
    distance_km: 419.96,
    purpose,
    is_round_trip: false,
    is_billable: true,
    rate_per_km: 25,
  })
  const longPurpose = 'Kundmöte om den nya webbplatsen och hela dess innehåll'
  const longProject = 'Intern administration och utveckling av kundportalen'
  await page.route(/\/api\/mileage-logs\?/, (route) =>
    route.fulfill({
      json: [
        trip(1, 'Mässa', 'Webbplats'),
        trip(2, longPurpose, longProject),
        trip(3, longPurpose, null),
        trip(4, null, longProject),
      ],
    }),
  )
  await signInAndOpen(page, 'Körjournal')
  await expect(rows(page)).toHaveCount(4)

  for (const width of [320, 400]) {
    await page.setViewportSize({ width, height: 640 })
    const layout = await rows(page).evaluateAll((items) =>
      items.map((row) => {
        const box = (element: Element) => element.getBoundingClientRect().toJSON() as DOMRect
        const texts = Array.from(row.querySelectorAll('.text-xs > span'), (span) => ({
          text: span.textContent!,
          box: box(span),
          cut: span.scrollWidth > span.clientWidth,
        }))
        const parts = [
          row.querySelector('.min-w-0')!,
          ...row.querySelectorAll(':scope > div > :not(.min-w-0)'),
        ]
        return { row: box(row), parts: parts.map(box), texts }
      }),
    )
    for (const { row, parts, texts } of layout) {
      // Text column, amount, edit and delete side by side inside the card.
      for (const [left, right] of parts.slice(0, -1).map((part, i) => [part, parts[i + 1]!])) {
        expect(left!.right, `width ${width}`).toBeLessThanOrEqual(right.left)
      }
      expect(parts[0]!.left).toBeGreaterThanOrEqual(row.left)
      expect(parts.at(-1)!.right).toBeLessThanOrEqual(row.right)
      for (const text of texts) {
        expect(text.box.width, `${text.text} at ${width}`).toBeGreaterThan(0)
        expect(text.box.right, `${text.text} at ${width}`).toBeLessThanOrEqual(parts[0]!.right)
        const long = text.text === longPurpose || text.text === longProject
        expect(text.cut, `${text.text} at ${width}`).toBe(long)
      }
    }
  }
})

test('a rate or distance that reads as no number is refused, and nothing is sent', async ({
  page,
}) => {
  await signInAndOpen(page, 'Körjournal')
  await expect(rows(page)).toHaveCount(2)
  await control('DELETE', 'requests')

  await page.getByRole('button', { name: 'Lägg till körning' }).click()
  await page.getByLabel('Från').fill('Solna')
  await page.getByLabel('Till').fill('Kista')
  const distance = page.getByLabel('Avstånd (km)')
  const rate = page.getByLabel('Ersättning/mil')
  const add = page.getByRole('button', { name: 'Lägg till körning' })
  const refusal = page.getByText('Inte ett tal – rätta det för att kunna spara')
  await distance.fill('12')
  for (const text of ['1e400', '1.234']) {
    await rate.fill(text)
    await expect(refusal).toHaveCount(1)
    await expect(add).toBeDisabled()
  }
  await rate.fill('49.90')
  await distance.fill('1e400')
  await expect(refusal).toHaveCount(1)
  await expect(add).toBeDisabled()
  expect(await control<ServiceRequest[]>('GET', 'requests')).toEqual([])

  // A distance keeps its decimals; a rate of kronor takes two.
  await distance.fill('12,345')
  await rate.fill('49,90')
  await expect(refusal).toHaveCount(0)
  await add.click()
  await expect(rows(page).filter({ hasText: 'Solna → Kista' })).toContainText('12.345 km')
  const requests = await control<ServiceRequest[]>('GET', 'requests')
  expect(requests[0]!.body).toMatchObject({ distance_km: 12.345, rate_per_km: 49.9 })
})
