import { expect, test, type Page } from '@playwright/test'
import { installShell } from './shell-stand-in'
import { control, signInAndOpen, type ServiceRequest } from './views'

interface StoredTask {
  id: number
  title: string
  project_id: number | null
  due_date: string | null
  is_completed: boolean
}

const storedTasks = async () => (await control<{ tasks: StoredTask[] }>('GET', 'state')).tasks

const rows = (page: Page) => page.locator('main li')
const row = (page: Page, title: string) => rows(page).filter({ hasText: title })

test.beforeEach(async ({ page }) => {
  await control('POST', 'reset')
  await installShell(page)
})

test('adds, completes, edits and deletes a task against the service', async ({ page }) => {
  await signInAndOpen(page, 'Uppgifter')
  await expect(rows(page)).toHaveCount(4)
  await expect(row(page, 'Uppdatera beroenden').locator('.text-red-500')).toBeVisible()

  await page.getByRole('button', { name: 'Lägg till uppgift' }).click()
  await page.getByPlaceholder('Uppgiftens titel').fill('Ring revisorn')
  await page
    .locator('select', { has: page.locator('option', { hasText: 'Välj projekt...' }) })
    .selectOption({ label: 'Mobilapp (Nordljus Design)' })
  await page.getByLabel('Förfallodatum (valfritt)').fill('2030-01-15')
  await page.getByRole('button', { name: 'Lägg till uppgift' }).click()
  const added = row(page, 'Ring revisorn')
  await expect(added).toContainText('Mobilapp')
  await expect(added).toContainText('2030-01-15')
  await expect(page.getByPlaceholder('Uppgiftens titel')).toHaveCount(0)

  // Completed tasks leave the list until the box asks for them.
  await row(page, 'Läs på om momsregler').getByTitle('Markera som klar').click()
  await expect(row(page, 'Läs på om momsregler')).toHaveCount(0)
  await page.getByLabel('Slutförd').check()
  await expect(row(page, 'Läs på om momsregler').locator('p.line-through')).toBeVisible()

  await added.getByTitle('Redigera').click()
  const form = rows(page).filter({ has: page.getByPlaceholder('Uppgiftens titel') })
  await form.getByPlaceholder('Uppgiftens titel').fill('Ring revisorn igen')
  await form.locator('select').selectOption({ label: 'Välj projekt...' })
  await form.getByRole('button', { name: 'Spara' }).click()
  const edited = row(page, 'Ring revisorn igen')
  await expect(edited).not.toContainText('Mobilapp')
  const saved = (await storedTasks()).find((t) => t.title === 'Ring revisorn igen')!
  expect(saved).toMatchObject({ project_id: null, due_date: '2030-01-15', is_completed: false })

  page.once('dialog', (dialog) => {
    expect(dialog.message()).toBe('Ta bort "Ring revisorn igen"?')
    void dialog.accept()
  })
  await edited.getByTitle('Ta bort').click()
  await expect(edited).toHaveCount(0)
  expect((await storedTasks()).map((t) => t.id)).not.toContain(saved.id)

  const requests = await control<ServiceRequest[]>('GET', 'requests')
  const taskRequests = requests
    .filter((r) => r.path.startsWith('/api/tasks'))
    .map((r) => `${r.method} ${r.path.slice(4)} ${JSON.stringify(r.query)}`)
  expect(taskRequests).toEqual([
    'GET /tasks {"completed":"false"}',
    'POST /tasks {}',
    'GET /tasks {"completed":"false"}',
    'PATCH /tasks/4/toggle {}',
    'GET /tasks {"completed":"false"}',
    'GET /tasks {"completed":"true"}',
    `PATCH /tasks/${saved.id} {}`,
    'GET /tasks {"completed":"true"}',
    `DELETE /tasks/${saved.id} {}`,
    'GET /tasks {"completed":"true"}',
  ])
  const edit = requests.find((r) => r.method === 'PATCH' && r.path === `/api/tasks/${saved.id}`)
  expect(edit?.body).toEqual({
    title: 'Ring revisorn igen',
    project_id: null,
    due_date: '2030-01-15',
  })
})
