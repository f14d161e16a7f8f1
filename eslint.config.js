import js from '@eslint/js'
import pluginVue from 'eslint-plugin-vue'
import globals from 'globals'
import tseslint from 'typescript-eslint'

function importDirection(layers) {
  return layers.map(([folder, above]) => ({
    files: [`${folder}/**/*.{ts,vue}`],
    ignores: ['**/*.test.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: above.map((name) => ({
            group: [`../${name}/*`, `**/interface/${name}/*`],
            message: `${folder} sits below interface/${name}.`,
          })),
        },
      ],
    },
  }))
}

export default tseslint.config(
  {
    ignores: ['dist/**', 'build*/**', 'node_modules/**', 'test-results/**', 'playwright-report/**'],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  ...pluginVue.configs['flat/recommended'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
  },
  {
    files: ['interface/**/*.{ts,vue}'],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: [
      '*.{js,ts,mjs}',
      'tools/**/*.{js,ts,mjs}',
      'tests/**/*.{js,ts,mjs}',
      'scripts/**/*.{js,mjs}',
      'bench/**/*.{js,mjs}',
    ],
    languageOptions: { globals: { ...globals.node } },
  },
  // The page's folders import one way only: app -> views (timer, records) -> common ->
  // service -> shell. Tests and test helpers may reach any folder.
  ...importDirection([
    ['interface/{timer,records}', ['app']],
    ['interface/common', ['app', 'timer', 'records']],
    ['interface/service', ['app', 'timer', 'records', 'common']],
    ['interface/shell', ['app', 'timer', 'records', 'common', 'service']],
  ]),
  {
    rules: {
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
      // The views carry the product's own one-word names (Timer, Login, Tasks).
      'vue/multi-word-component-names': 'off',
      // Prettier owns the layout of templates.
      'vue/max-attributes-per-line': 'off',
      'vue/singleline-html-element-content-newline': 'off',
      'vue/multiline-html-element-content-newline': 'off',
      'vue/html-self-closing': 'off',
      'vue/html-indent': 'off',
      'vue/html-closing-bracket-newline': 'off',
    },
  },
)
