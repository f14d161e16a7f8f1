import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import tailwindcss from '@tailwindcss/vite'
import vue from '@vitejs/plugin-vue'
import { defineConfig } from 'vite'
import { precompileMessages } from './tools/precompile-messages.ts'

interface ServiceSettings {
  domain: string
  devDomain: string
  apiBaseUrl: string
}

const repoRoot = fileURLToPath(new URL('.', import.meta.url))

// The one place that holds the service's settings; CMake hands the same
// values (or its overrides) down through the environment.
function readServiceSettings(): ServiceSettings {
  const file = JSON.parse(
    readFileSync(new URL('./service.json', import.meta.url), 'utf8'),
  ) as ServiceSettings
  const env = process.env
  return {
    domain: env.TALLYRA_SERVICE_DOMAIN || file.domain,
    devDomain: env.TALLYRA_DEV_DOMAIN || file.devDomain,
    apiBaseUrl: env.TALLYRA_API_BASE_URL || file.apiBaseUrl,
  }
}

const service = readServiceSettings()

// The program's version is written once, here in package.json; the shell
// takes the same text through CMake.
const { version } = JSON.parse(
  readFileSync(new URL('./package.json', import.meta.url), 'utf8'),
) as { version: string }

export default defineConfig({
  root: fileURLToPath(new URL('./interface', import.meta.url)),
  // Vite refuses a second build of the same project while one runs, keyed by
  // its cache folder; each CMake build directory brings a folder of its own.
  cacheDir: process.env.TALLYRA_PAGE_CACHE_DIR || undefined,
  // Absolute asset paths: the shell serves the page at its own origin root.
  base: '/',
  plugins: [vue(), tailwindcss(), precompileMessages()],
  // The messages are compiled when the page is built (tools/precompile-messages.ts),
  // so the page takes the build of vue-i18n without the message compiler.
  resolve: {
    alias: [{ find: /^vue-i18n$/, replacement: 'vue-i18n/dist/vue-i18n.runtime.mjs' }],
  },
  define: {
    __TALLYRA_SERVICE_DOMAIN__: JSON.stringify(service.domain),
    __TALLYRA_DEV_DOMAIN__: JSON.stringify(service.devDomain),
    __TALLYRA_API_BASE_URL__: JSON.stringify(service.apiBaseUrl),
    __TALLYRA_VERSION__: JSON.stringify(version),
    // Composition mode only; the legacy API, the global components and
    // directive (no view uses them) and the devtools hooks are dead weight.
    __VUE_I18N_FULL_INSTALL__: 'false',
    __VUE_I18N_LEGACY_API__: 'false',
    __INTLIFY_PROD_DEVTOOLS__: 'false',
    // Every view is a setup component; the Options API is dead weight too.
    __VUE_OPTIONS_API__: 'false',
    __INTLIFY_DROP_MESSAGE_COMPILER__: 'true',
  },
  build: {
    // CMake builds the page into its own build directory; a plain
    // `npm run build` keeps dist/ at the repository's root.
    outDir: process.env.TALLYRA_PAGE_OUT_DIR || `${repoRoot}dist`,
    emptyOutDir: true,
    // The shell embeds exactly one page, one script and one stylesheet.
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    assetsInlineLimit: Infinity,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
})
