import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { pingEasing, pulseFrames } from './pulse'
import PulseDot from './PulseDot.vue'

describe('the ping curve', () => {
  it.each([
    [0, 0],
    [0.25, 0.5776],
    [0.5, 0.8392],
    [1, 1],
  ])('eases %f of the growth to %f', (part, progress) => {
    expect(pingEasing(part)).toBeCloseTo(progress, 3)
  })

  it('samples the cycle where the growth has covered equal parts of the way', () => {
    const frames = pulseFrames(4)
    expect(frames.map((f) => f.scale)).toEqual([1, 1.25, 1.5, 1.75, 2])
    expect(frames.map((f) => f.opacity)).toEqual([0.75, 0.563, 0.375, 0.188, 0])
    // Ease-out: the early frames come close together; the faded ring ends the
    // growth at three quarters of the second.
    expect(frames.map((f) => f.at)).toEqual([0, 58, 150, 296, 750])
    for (const frame of frames.slice(1, -1)) {
      expect(pingEasing(frame.at / 750)).toBeCloseTo(frame.scale - 1, 2)
    }
  })
})

describe('PulseDot', () => {
  afterEach(() => {
    vi.useRealTimers()
  })

  it('draws the ring four times a second, cycle after cycle, and stops when gone', () => {
    vi.useFakeTimers()
    const dot = mount(PulseDot, { props: { tone: 'green' } })
    const timersAtStart = vi.getTimerCount()
    const ring = dot.find<HTMLElement>('.pulse-ring').element
    const seen: string[] = []
    const observer = () => seen.push(`${ring.style.transform} ${ring.style.opacity}`)
    observer()
    for (let ms = 0; ms < 2000; ms++) {
      const before = `${ring.style.transform} ${ring.style.opacity}`
      vi.advanceTimersByTime(1)
      if (`${ring.style.transform} ${ring.style.opacity}` !== before) observer()
    }
    expect(seen).toEqual([
      'scale(2) 0',
      'scale(1.25) 0.563',
      'scale(1.5) 0.375',
      'scale(1.75) 0.188',
      'scale(2) 0',
      'scale(1.25) 0.563',
      'scale(1.5) 0.375',
      'scale(1.75) 0.188',
      'scale(2) 0',
    ])
    // One timer at a time, for the next frame.
    expect(vi.getTimerCount()).toBe(timersAtStart)
    dot.unmount()
    expect(vi.getTimerCount()).toBe(timersAtStart - 1)
  })

  it("follows the running clock's second: the faded frame comes with the beat", async () => {
    vi.useFakeTimers()
    const dot = mount(PulseDot, { props: { tone: 'green', beat: 0 } })
    const ring = dot.find<HTMLElement>('.pulse-ring').element
    vi.advanceTimersByTime(400)
    expect(ring.style.transform).toBe('scale(1.75)')
    await dot.setProps({ beat: 1 })
    expect(ring.style.transform).toBe('scale(2)')
    vi.advanceTimersByTime(307)
    expect(ring.style.transform).toBe('scale(2)')
    vi.advanceTimersByTime(1)
    expect(ring.style.transform).toBe('scale(1.25)')
    dot.unmount()
  })

  it('rests while the window is hidden', () => {
    vi.useFakeTimers()
    let hidden = false
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden)
    const dot = mount(PulseDot, { props: { tone: 'yellow' } })
    const timers = vi.getTimerCount()
    hidden = true
    document.dispatchEvent(new Event('visibilitychange'))
    expect(vi.getTimerCount()).toBe(timers - 1)
    hidden = false
    document.dispatchEvent(new Event('visibilitychange'))
    expect(vi.getTimerCount()).toBe(timers)
    vi.advanceTimersByTime(58)
    expect(dot.find<HTMLElement>('.pulse-ring').element.style.transform).toBe('scale(1.25)')
    dot.unmount()
  })

  it.each([
    ['green', 'bg-green-400'],
    ['yellow', 'bg-yellow-400'],
  ] as const)('is %s with its ring', (tone, colour) => {
    const dot = mount(PulseDot, { props: { tone } })
    expect(dot.findAll(`.${colour}`)).toHaveLength(2)
    dot.unmount()
  })
})
