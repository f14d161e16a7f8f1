// Compiles the message catalogues when the page is built, so that the page
// ships vue-i18n without its message compiler. A catalogue module imported
// with the query "?messages" gives its one catalogue as its default export,
// each text turned into the message tree that vue-i18n formats directly.
import { isDeepStrictEqual } from 'node:util'
import { baseCompile } from '@intlify/message-compiler'
import type { Plugin } from 'vite'

const query = '?messages'

interface Catalogue {
  [name: string]: string | Catalogue
}

/** The compiled form of one text; a text that does not compile stops the build. */
export function compileMessage(text: string): object {
  const errors: string[] = []
  const { ast } = baseCompile(text, {
    jit: true,
    location: false,
    minify: true,
    onError: (error) => errors.push(error.message),
  })
  if (errors.length > 0) {
    throw new Error(`cannot compile the message "${text}": ${errors.join('; ')}`)
  }
  return ast
}

// Nearly every text compiles to one static piece; a small helper builds that
// tree in the page, so the shipped catalogue stays about the size of its texts.
const staticHelper = 'const s = (text) => ({ t: 0, b: { t: 2, i: [{ t: 3 }], s: text } })'

function staticTree(text: unknown) {
  return { t: 0, b: { t: 2, i: [{ t: 3 }], s: text } }
}

function compiledSource(tree: Catalogue, path: string): string {
  const entries = Object.entries(tree).map(([name, value]) => {
    const key = path + name
    let source: string
    if (typeof value === 'string') {
      const ast = compileMessage(value) as { b?: { s?: unknown } }
      const text = ast.b?.s
      source = isDeepStrictEqual(ast, staticTree(text))
        ? `s(${JSON.stringify(text)})`
        : JSON.stringify(ast)
    } else if (value !== null && typeof value === 'object') {
      source = compiledSource(value, `${key}.`)
    } else {
      throw new Error(`the message ${key} is not a text`)
    }
    return `${JSON.stringify(name)}: ${source}`
  })
  return `{ ${entries.join(', ')} }`
}

/** The module that stands for a catalogue module's compiled catalogue. */
export async function compileCatalogueModule(code: string, id: string): Promise<string> {
  const url = `data:text/javascript;base64,${Buffer.from(code).toString('base64')}`
  const exports = Object.values((await import(url)) as Record<string, unknown>)
  if (exports.length !== 1) {
    throw new Error(`${id} must export exactly one catalogue`)
  }
  return `${staticHelper}\nexport default ${compiledSource(exports[0] as Catalogue, '')}\n`
}

export function precompileMessages(): Plugin {
  return {
    name: 'tallyra:precompile-messages',
    // After TypeScript is stripped: the catalogue is then plain JavaScript.
    enforce: 'post',
    async transform(code, id) {
      if (!id.endsWith(query)) return null
      return { code: await compileCatalogueModule(code, id), map: null }
    },
  }
}
