import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { allowConsole } from '../testing/console'
import { setApiUrl, setToken } from './client'
import { useProjectsStore } from './projects'

const acme = { id: 1, name: 'Acme', customer: { name: 'Acme AB' } }
const beta = { id: 2, name: 'Beta', customer: null }

function answerProjects(...answers: (() => Response | Promise<Response>)[]) {
  const fetch = vi.fn(() => Promise.resolve().then(answers.shift()!))
  vi.stubGlobal('fetch', fetch)
  return fetch
}

beforeEach(() => {
  setActivePinia(createPinia())
  setApiUrl('http://127.0.0.1:8787/api')
  setToken('tok-1')
})

describe('fetchProjects', () => {
  it('loads the list in the service order and logs its size', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    answerProjects(() => Response.json([beta, acme]))
    const projects = useProjectsStore()
    await projects.fetchProjects()
    expect(projects.items).toEqual([beta, acme])
    expect(projects.loading).toBe(false)
    expect(log.mock.calls).toEqual([['Fetching projects...'], ['Projects loaded:', 2]])
  })

  it.each([
    { failure: 'an error status', answer: () => Response.json({}, { status: 500 }) },
    { failure: 'a network failure', answer: () => Promise.reject(new TypeError('Failed')) },
  ])('keeps the previous list after $failure', async ({ answer }) => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    allowConsole('error', 'Failed to fetch projects:')
    answerProjects(() => Response.json([acme]), answer)
    const projects = useProjectsStore()
    await projects.fetchProjects()
    await projects.fetchProjects()
    expect(projects.items).toEqual([acme])
    expect(projects.loading).toBe(false)
  })

  it('keeps the answer that arrives last when loads overlap', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const releases: ((r: Response) => void)[] = []
    const slow = () => new Promise<Response>((resolve) => releases.push(resolve))
    answerProjects(slow, slow)
    const projects = useProjectsStore()
    const first = projects.fetchProjects()
    const second = projects.fetchProjects()
    await vi.waitFor(() => expect(releases).toHaveLength(2))
    releases[1]!(Response.json([beta]))
    await second
    releases[0]!(Response.json([acme]))
    await first
    expect(projects.items).toEqual([acme])
  })
})
