import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it } from 'vitest'
import { createAppI18n } from '../app/i18n'
import { installFakeShell } from '../testing/fakeShell'
import { defaultApiUrl, setApiUrl, setToken } from './client'
import Login from './Login.vue'

/** The built-in service sits behind the shell's HTTP facility. */
function serviceAnswering(body: unknown, answered: Promise<void> = Promise.resolve()) {
  return installFakeShell({
    'plugin:http|fetch': () => 1,
    'plugin:http|fetch_send': () =>
      answered.then(() => ({
        status: 200,
        statusText: 'OK',
        url: `${defaultApiUrl}/login`,
        headers: [['content-type', 'application/json']],
        rid: 2,
      })),
    'plugin:http|fetch_read_body': () => ({ data: btoa(JSON.stringify(body)), done: true }),
  })
}

const mountLogin = () => mount(Login, { global: { plugins: [createAppI18n()] } })

beforeEach(() => {
  setActivePinia(createPinia())
  setToken(null)
  setApiUrl('http://localhost:8000/api')
})

describe('Login', () => {
  it('stores the built-in base URL, signs in with the fields as typed and reports once', async () => {
    const shell = serviceAnswering({ token: 'tok-1', user: { id: 1 } })
    const view = mountLogin()
    await view.find('#email').setValue('Demo@Tallyra.test')
    await view.find('#password').setValue('demo1234 ')
    await view.find('form').trigger('submit')
    await expect.poll(() => view.emitted('login-success')).toHaveLength(1)
    expect(localStorage.getItem('api_url')).toBe(defaultApiUrl)
    const sent = shell.calls[0]!.args.clientConfig as { url: string; data: string }
    expect(sent.url).toBe(`${defaultApiUrl}/login`)
    expect(JSON.parse(atob(sent.data))).toMatchObject({
      email: 'Demo@Tallyra.test',
      password: 'demo1234 ',
    })
  })

  it('shows the busy button and starts no second sign-in while one is under way', async () => {
    let answer!: () => void
    const shell = serviceAnswering(
      { token: 'tok-1', user: { id: 1 } },
      new Promise((resolve) => (answer = resolve)),
    )
    const view = mountLogin()
    await view.find('#email').setValue('demo@tallyra.test')
    await view.find('#password').setValue('demo1234')
    await view.find('form').trigger('submit')
    const button = view.find('button[type="submit"]')
    expect(button.text()).toBe('Loggar in...')
    expect(button.attributes('disabled')).toBeDefined()
    await view.find('form').trigger('submit')
    answer()
    await expect.poll(() => view.emitted('login-success')).toHaveLength(1)
    expect(shell.commands().filter((c) => c === 'plugin:http|fetch')).toHaveLength(1)
    expect(view.find('button[type="submit"]').text()).toBe('Logga in')
  })
})
