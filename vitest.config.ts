import { fileURLToPath } from 'node:url'
import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

export default mergeConfig(
  viteConfig,
  defineConfig({
    root: fileURLToPath(new URL('.', import.meta.url)),
    test: {
      environment: 'happy-dom',
      // tools/*.test.mjs run under node --test.
      include: ['interface/**/*.test.ts', 'tools/**/*.test.ts'],
      exclude: ['node_modules/**', 'dist/**', 'build*/**', 'tests/e2e/**'],
      setupFiles: ['interface/testing/setup.ts'],
      restoreMocks: true,
      unstubGlobals: true,
    },
  }),
)
