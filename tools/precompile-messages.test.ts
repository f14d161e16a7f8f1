import { describe, expect, it } from 'vitest'
import { compileCatalogueModule } from './precompile-messages.ts'

describe('precompiled catalogues', () => {
  it.each([
    {
      name: 'a text that does not compile',
      code: 'export const sv = { timer: { deleteConfirm: "Ta bort {minutes" } }',
      error: /cannot compile the message "Ta bort \{minutes"/,
    },
    {
      name: 'a message that is not a text',
      code: 'export const sv = { common: { count: 3 } }',
      error: /the message common\.count is not a text/,
    },
    {
      name: 'two catalogues in one module',
      code: 'export const sv = {}\nexport const en = {}',
      error: /must export exactly one catalogue/,
    },
  ])('stops the build on $name', async ({ code, error }) => {
    await expect(compileCatalogueModule(code, 'sv.ts?messages')).rejects.toThrow(error)
  })
})
