import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { hasToken, setToken } from './client'
import { authApi } from './resources'
import type { UserRecord } from './types'

// The shell's HTTP facility fails with a bare text, which says nothing useful
// to the person signing in.
const loginFallbackMessage = 'Login failed. Please try again.'

// Only a record counts as the signed-in user: an answer without one (a 204,
// a sign-in answer lacking `user`) must not open the signed-in frame.
function isUserRecord(value: unknown): value is UserRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export const useAuthStore = defineStore('auth', () => {
  const user = ref<UserRecord | null>(null)
  const loading = ref(false)
  const error = ref<string | null>(null)

  // The token lives in the service client, outside the store's reactivity;
  // every change of it comes together with a change of `user`.
  const isLoggedIn = computed(() => isUserRecord(user.value) && hasToken())

  async function login(email: string, password: string): Promise<boolean> {
    loading.value = true
    error.value = null
    try {
      const answer = await authApi.login(email, password)
      user.value = isUserRecord(answer.user) ? answer.user : null
      return true
    } catch (failure) {
      console.error('Login error:', failure)
      error.value = failure instanceof Error ? failure.message : loginFallbackMessage
      return false
    } finally {
      loading.value = false
    }
  }

  async function logout(): Promise<void> {
    loading.value = true
    try {
      await authApi.logout()
    } finally {
      user.value = null
      loading.value = false
    }
  }

  async function fetchUser(): Promise<void> {
    if (!hasToken()) return
    loading.value = true
    try {
      const answer: unknown = await authApi.getUser()
      if (!isUserRecord(answer)) throw new Error('The service answered without a user')
      user.value = answer
    } catch {
      // Whatever went wrong, the stored sign-in is no good any more: the user
      // signs in again.
      setToken(null)
      user.value = null
    } finally {
      loading.value = false
    }
  }

  async function init(): Promise<void> {
    if (hasToken()) await fetchUser()
  }

  return { user, loading, error, isLoggedIn, login, logout, fetchUser, init }
})
