import { describe, expect, it } from 'vitest'
import { trayStatusOf, type TimerPhase } from './desktopBridge'

describe('trayStatusOf', () => {
  it.each([
    { phase: 'idle', seconds: 4000, name: 'Acme', tooltip: 'Tallyra', title: '' },
    { phase: 'running', seconds: 65 * 60, name: 'Acme', tooltip: '▶ 1:05 - Acme', title: '▶ 1:05' },
    { phase: 'paused', seconds: 65 * 60, name: 'Acme', tooltip: '⏸ 1:05 - Acme', title: '⏸ 1:05' },
    { phase: 'running', seconds: 59, name: '', tooltip: '▶ 0:00', title: '▶ 0:00' },
    { phase: 'running', seconds: 36000, name: 'Acme', tooltip: '▶ 10:00 - Acme', title: '▶ 10:00' },
  ])('$phase at $seconds s on "$name": $tooltip', ({ phase, seconds, name, tooltip, title }) => {
    expect(trayStatusOf(phase as TimerPhase, seconds, name)).toEqual({ tooltip, title })
  })
})
