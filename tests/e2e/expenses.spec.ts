import { expect, test, type Page } from '@playwright/test'
import { answerFileDialog, installShell, shellLog } from './shell-stand-in'
import { control, pageUrl, serviceUrl, signIn, type ServiceRequest } from './views'

interface ServiceState {
  expenses: { id: number; description: string; receipt_path: string | null }[]
  receipt_paths: string[]
}

async function serviceRequests(): Promise<string[]> {
  const requests = await control<ServiceRequest[]>('GET', 'requests')
  return requests.map((r) => `${r.method} ${r.path.replace(/^\/api/, '')}`)
}

// "%PDF-1.4" and a byte that is not text, so the bytes must arrive unchanged.
const receiptBytes = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d, 0x31, 0x2e, 0x34, 0x0a, 0xff])

/** Signs in and opens the view once its list is shown, with the service's request log emptied. */
async function openExpenses(page: Page): Promise<void> {
  await page.goto(pageUrl)
  await signIn(page)
  await page.getByRole('button', { name: 'Utlägg' }).click()
  await expect(page.getByText('Senaste 30 dagarna')).toBeVisible()
  await control('DELETE', 'requests')
}

/** Adds "Parkering" at 85,50 kr with the receipt at `path`, picked in the add form. */
async function addParkingWithReceipt(page: Page, path: string, name: string): Promise<void> {
  await page.getByRole('button', { name: 'Lägg till utlägg' }).click()
  await page.getByPlaceholder('Beskrivning').fill('Parkering')
  // A decimal comma, as the amounts are shown.
  await page.getByLabel('Belopp', { exact: true }).fill('85,50')
  await answerFileDialog(page, path, receiptBytes)
  await page.getByRole('button', { name: 'Klicka för att bifoga kvitto' }).click()
  await expect(page.locator('.bg-green-50')).toHaveText(name)
  await page.getByRole('button', { name: 'Lägg till utlägg' }).click()
}

/** Every receipt upload is refused as too large before it reaches the service. */
async function refuseReceipts(page: Page): Promise<void> {
  await page.route(/\/api\/expenses\/\d+\/receipt$/, (route) =>
    route.fulfill({ status: 413, json: { message: 'Too large' } }),
  )
}

test.beforeEach(async ({ page }) => {
  await control('POST', 'reset')
  await installShell(page)
})

test('an expense added with a receipt from the file dialog is uploaded, linked and deleted', async ({
  page,
}) => {
  await openExpenses(page)
  // The seeded expenses of the last thirty days: 659 + 189.00 + 412.50.
  await expect(page.locator('.font-bold.text-primary-600')).toHaveText('1\u00a0260,50\u00a0kr')
  await addParkingWithReceipt(page, 'C:\\Users\\Eva\\Kvitton\\Parkering.PDF', 'Parkering.PDF')

  const row = page.locator('li', { hasText: 'Parkering' })
  const link = row.getByRole('link', { name: 'Visa kvitto' })
  await expect(link).toHaveAttribute('href', `${serviceUrl}/storage/receipts/100-Parkering.PDF`)
  await expect(link).toHaveAttribute('target', '_blank')
  await expect(row.getByTitle('Kvitto bifogat')).toBeVisible()
  await expect(row.getByText('85,50\u00a0kr')).toBeVisible()
  await expect(page.locator('.font-bold.text-primary-600')).toHaveText('1\u00a0346,00\u00a0kr')

  expect(await serviceRequests()).toEqual([
    'POST /expenses',
    'POST /expenses/100/receipt',
    'GET /expenses',
  ])
  const picks = (await shellLog(page)).filter((c) => c.cmd.startsWith('plugin:dialog|'))
  expect(picks).toEqual([
    {
      cmd: 'plugin:dialog|open',
      args: {
        options: {
          multiple: false,
          filters: [
            { name: 'Documents', extensions: ['pdf', 'jpg', 'jpeg', 'png', 'gif', 'webp'] },
          ],
        },
      },
    },
  ])
  const stored = await fetch(`${serviceUrl}/storage/receipts/100-Parkering.PDF`)
  expect(stored.headers.get('content-type')).toBe('application/pdf')
  expect(new Uint8Array(await stored.arrayBuffer())).toEqual(receiptBytes)

  const question = new Promise<string>((resolve) => {
    page.once('dialog', (dialog) => {
      resolve(dialog.message())
      void dialog.accept()
    })
  })
  await row.locator('button:has(svg.lucide-trash-2)').click()
  expect(await question).toBe('Ta bort "Parkering"?')
  await expect(row).toHaveCount(0)
  const state = await control<ServiceState>('GET', 'state')
  expect(state.expenses.map((e) => e.id)).not.toContain(100)
  expect(state.receipt_paths).not.toContain('receipts/100-Parkering.PDF')
})

test('a failed attach is told in its row while the add form is closed', async ({ page }) => {
  await refuseReceipts(page)
  await openExpenses(page)
  const row = page.locator('li', { has: page.getByTitle('Bifoga kvitto') }).first()
  await answerFileDialog(page, '/home/eva/kvitto.pdf', receiptBytes)
  await row.getByTitle('Bifoga kvitto').click()
  await expect(row.getByText('Kunde inte ladda upp kvittot')).toBeVisible()
  await expect(page.locator('form')).toHaveCount(0)
})

test('a receipt that fails to upload after the add is told in the new row; the expense is added once', async ({
  page,
}) => {
  await refuseReceipts(page)
  await openExpenses(page)
  await addParkingWithReceipt(page, '/home/eva/kvitto.pdf', 'kvitto.pdf')

  const row = page.locator('li', { hasText: 'Parkering' })
  await expect(row.getByText('Kunde inte ladda upp kvittot')).toBeVisible()
  await expect(row.getByTitle('Bifoga kvitto')).toBeVisible()
  await expect(page.locator('form')).toHaveCount(0)
  await page.getByRole('button', { name: 'Lägg till utlägg' }).click()
  await expect(page.locator('form').getByText('Kunde inte ladda upp kvittot')).toBeVisible()
  await expect(page.locator('form button[type="submit"]')).toBeDisabled()
  // The upload was answered by the route above, before the service saw it.
  expect(await serviceRequests()).toEqual(['POST /expenses', 'GET /expenses'])
})

test('an amount that reads as no number is refused in each money field, and nothing is sent', async ({
  page,
}) => {
  await openExpenses(page)
  await page.getByRole('button', { name: 'Lägg till utlägg' }).click()
  await page.getByPlaceholder('Beskrivning').fill('Hotell')
  const amount = page.getByLabel('Belopp', { exact: true })
  const vat = page.getByLabel('Momsbelopp')
  const add = page.locator('form button[type="submit"]')
  const refusal = page.getByText('Inte ett tal – rätta det för att kunna spara')
  for (const [field, other] of [
    [amount, vat],
    [vat, amount],
  ] as const) {
    await other.fill('100')
    for (const text of ['1e400', '1.234']) {
      await field.fill(text)
      await expect(refusal).toHaveCount(1)
      await expect(add).toBeDisabled()
      await field.press('Enter')
    }
    await field.fill('')
  }
  expect(await serviceRequests()).toEqual([])

  await amount.fill('1 234,50')
  await vat.fill('49,90')
  await expect(refusal).toHaveCount(0)
  await add.click()
  await expect(page.locator('li', { hasText: 'Hotell' })).toContainText('1\u00a0234,50\u00a0kr')
  const requests = await control<ServiceRequest[]>('GET', 'requests')
  expect(requests[0]!.body).toMatchObject({ amount: 1234.5, vat_amount: 49.9 })
})
