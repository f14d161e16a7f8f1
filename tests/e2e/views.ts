// Set-up shared by the specs of the signed-in views: the fake service's
// control door and the demo user's sign-in.

import { expect, type Page } from '@playwright/test'
import { commandsOf } from './shell-stand-in'

export const pageUrl = process.env.TALLYRA_E2E_PAGE_URL!
export const serviceUrl = process.env.TALLYRA_E2E_SERVICE_URL!

/** A request as the fake service logged it. */
export interface ServiceRequest {
  method: string
  path: string
  query: Record<string, string>
  body: unknown
}

/** Asks the fake service's control door (reset, state, requests). */
export async function control<T = unknown>(method: string, path: string): Promise<T> {
  const response = await fetch(`${serviceUrl}/__control/${path}`, { method })
  if (!response.ok) throw new Error(`control ${method} ${path}: ${response.status}`)
  return (response.status === 204 ? null : await response.json()) as T
}

/** The UTC calendar date `daysAgo` days of 24 hours back. */
export const utcDate = (daysAgo: number) =>
  new Date(Date.now() - daysAgo * 86_400_000).toISOString().slice(0, 10)

async function submitDemoSignIn(page: Page): Promise<void> {
  await page.getByLabel('E-post').fill('demo@tallyra.test')
  await page.getByLabel('Lösenord').fill('demo1234')
  await page.getByRole('button', { name: 'Logga in' }).click()
}

/** Signs the demo user in on the shown sign-in view and waits for the frame. */
export async function signIn(page: Page): Promise<void> {
  await submitDemoSignIn(page)
  await expect(page.locator('header.drag-region')).toBeVisible()
}

/** Opens the page, waits until the frame listens for the shell's seven events, signs in and opens a view. */
export async function signInAndOpen(page: Page, navigationLabel: string): Promise<void> {
  await page.goto(pageUrl)
  await expect
    .poll(async () => (await commandsOf(page)).filter((c) => c === 'plugin:event|listen'))
    .toHaveLength(7)
  await submitDemoSignIn(page)
  await page.locator('nav').getByRole('button', { name: navigationLabel }).click()
}
