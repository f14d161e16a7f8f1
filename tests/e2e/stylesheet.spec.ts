import { readdirSync, readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { expect, test } from '@playwright/test'

const pageUrl = process.env.TALLYRA_E2E_PAGE_URL!
const interfaceDir = fileURLToPath(new URL('../../interface/', import.meta.url))

/** The text of every view and component. */
function viewSources(): string {
  return readdirSync(interfaceDir, { recursive: true, encoding: 'utf8' })
    .filter((path) => path.endsWith('.vue'))
    .map((path) => readFileSync(interfaceDir + path, 'utf8'))
    .join('\n')
}

test('the stylesheet holds only classes that the views name', async ({ page }) => {
  await page.goto(pageUrl)
  const selectors = await page.evaluate(() => {
    const found: string[] = []
    const walk = (rules: CSSRuleList) => {
      for (const rule of Array.from(rules)) {
        if (rule instanceof CSSStyleRule) found.push(rule.selectorText)
        if ('cssRules' in rule) walk((rule as CSSGroupingRule).cssRules)
      }
    }
    for (const sheet of Array.from(document.styleSheets)) walk(sheet.cssRules)
    return found
  })
  const classes = new Set(
    selectors.flatMap((selector) =>
      [...selector.matchAll(/\.(-?[A-Za-z_](?:\\.|[\w-])*)/g)].map((m) =>
        m[1]!.replace(/\\(.)/g, '$1'),
      ),
    ),
  )
  expect(classes.size).toBeGreaterThan(100)
  const sources = viewSources()
  const unnamed = [...classes].filter(
    (name) =>
      !new RegExp(`[\\s"'\`]${name.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}[\\s"'\`]`).test(
        sources,
      ),
  )
  expect(unnamed).toEqual([])
})
