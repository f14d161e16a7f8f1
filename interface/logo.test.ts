import { describe, expect, it } from 'vitest'
import { logoDataUrl } from './logo'

describe('logoDataUrl', () => {
  it('is a base64 SVG data URL of the two-coloured wordmark', () => {
    const prefix = 'data:image/svg+xml;base64,'
    expect(logoDataUrl.startsWith(prefix)).toBe(true)
    const svg = new DOMParser().parseFromString(
      atob(logoDataUrl.slice(prefix.length)),
      'image/svg+xml',
    ).documentElement
    expect(svg.getAttribute('viewBox')).toBe('0 0 120 32')
    expect(svg.hasAttribute('width') || svg.hasAttribute('height')).toBe(false)
    const spans = [...svg.querySelectorAll('tspan')].map((s) => [
      s.textContent,
      s.getAttribute('fill'),
    ])
    expect(spans).toEqual([
      ['Tall', 'url(#tallyra-gradient)'],
      ['yra', '#0f172a'],
    ])
    const stops = [...svg.querySelectorAll('stop')].map((s) => s.getAttribute('stop-color'))
    expect(stops).toEqual(['#0d9488', '#14b8a6'])
  })
})
