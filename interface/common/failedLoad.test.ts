import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { Component } from 'vue'
import Expenses from '../records/Expenses.vue'
import Mileage from '../records/Mileage.vue'
import Tasks from '../records/Tasks.vue'
import { setApiUrl, setToken } from '../service/client'
import { allowConsole } from '../testing/console'
import { mountLoaded } from '../testing/views'
import TimeLog from '../timer/TimeLog.vue'
import Timer from '../timer/Timer.vue'

const views: { name: string; view: Component; empty: string; console: string }[] = [
  { name: 'Timer', view: Timer, empty: 'Ingen tid loggad idag', console: 'todays logs' },
  { name: 'TimeLog', view: TimeLog, empty: 'Inga tidposter', console: 'time logs' },
  { name: 'Tasks', view: Tasks, empty: 'Inga uppgifter', console: 'tasks' },
  { name: 'Expenses', view: Expenses, empty: 'Inga utlägg', console: 'expenses' },
  { name: 'Mileage', view: Mileage, empty: 'Inga körningar', console: 'mileage logs' },
]

const answers: { name: string; answer: () => Promise<Response> }[] = [
  { name: 'no service', answer: () => Promise.reject(new TypeError('Load failed')) },
  {
    name: 'an error status',
    answer: async () => Response.json({ message: 'Down' }, { status: 503 }),
  },
  {
    name: 'an HTML page',
    answer: async () =>
      new Response('<!doctype html><title>Captive portal</title>', {
        headers: { 'Content-Type': 'text/html' },
      }),
  },
  { name: 'an empty answer', answer: async () => new Response('') },
]

const cases = views.flatMap((view) => answers.map((answer) => ({ ...view, ...answer })))

beforeEach(() => {
  setActivePinia(createPinia())
  setApiUrl('http://127.0.0.1:8787/api')
  setToken('tok-1')
})

describe('a list view whose load failed', () => {
  it.each(cases)(
    '$name says an error occurred after $answer.name',
    async ({ view, empty, console: what, answer }) => {
      allowConsole('error', `Failed to fetch ${what}:`)
      vi.stubGlobal('fetch', vi.fn(answer))
      const wrapper = await mountLoaded(view)
      expect(wrapper.text()).toContain('Ett fel uppstod')
      expect(wrapper.text()).not.toContain(empty)
      expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toEqual([
        `Failed to fetch ${what}:`,
      ])
    },
  )

  it.each(views)(
    '$name shows its empty text after a load that succeeds',
    async ({ view, empty }) => {
      vi.stubGlobal(
        'fetch',
        vi.fn(async () => Response.json([])),
      )
      const wrapper = await mountLoaded(view)
      expect(wrapper.text()).toContain(empty)
      expect(wrapper.text()).not.toContain('Ett fel uppstod')
    },
  )

  it('shows the empty text again after a later load succeeds', async () => {
    allowConsole('error', 'Failed to fetch tasks:')
    let down = true
    vi.stubGlobal(
      'fetch',
      vi.fn(async () =>
        down ? Response.json({ message: 'Down' }, { status: 503 }) : Response.json([]),
      ),
    )
    const wrapper = await mountLoaded(Tasks)
    expect(wrapper.text()).toContain('Ett fel uppstod')

    down = false
    // Showing the completed tasks loads the list again.
    await wrapper.find('input[type="checkbox"]').setValue(true)
    await flushPromises()
    expect(wrapper.text()).toContain('Inga uppgifter')
    expect(wrapper.text()).not.toContain('Ett fel uppstod')
  })
})
