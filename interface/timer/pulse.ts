// The running dot's ping: each second a ring leaves the dot, grows to twice
// its size and has faded out by three quarters of the second, easing out as
// cubic-bezier(0, 0, 0.2, 1).
//
// Without a GPU every frame the web view draws costs a few milliseconds of
// the processor, however small the change, so a 60 Hz animation of one dot
// costs most of what a running timer spends. The ring is therefore drawn at
// a few moments of the cycle only: the moments where the eased growth has
// covered equal parts of the way, so each frame changes the look by as much
// and the curve's shape is kept where the eye follows it.

export const pulseCycleMs = 1000
// The ring's growth ends, invisible, at this part of the cycle.
const growthPart = 0.75
const ringOpacity = 0.75

export interface PulseFrame {
  /** When the frame is shown, in milliseconds into the cycle. */
  at: number
  scale: number
  opacity: number
}

// The easing cubic-bezier(0, 0, 0.2, 1) as a function of the curve's parameter.
const curveX = (s: number) => 3 * (1 - s) * s * s * 0.2 + s * s * s
const curveY = (s: number) => 3 * (1 - s) * s * s + s * s * s

function parameterWhere(value: number, of: (s: number) => number): number {
  let low = 0
  let high = 1
  for (let i = 0; i < 40; i++) {
    const middle = (low + high) / 2
    if (of(middle) < value) low = middle
    else high = middle
  }
  return (low + high) / 2
}

/** The eased progress at a part of the growth (both from 0 to 1). */
export function pingEasing(part: number): number {
  return curveY(parameterWhere(part, curveX))
}

/**
 * The frames of one cycle: `steps` + 1 of them, from the bare ring at the
 * start to the faded ring at three quarters, which stays until the next cycle.
 */
export function pulseFrames(steps: number): PulseFrame[] {
  return Array.from({ length: steps + 1 }, (_, i) => {
    const progress = i / steps
    const part = i === steps ? 1 : curveX(parameterWhere(progress, curveY))
    return {
      at: Math.round(part * growthPart * pulseCycleMs),
      scale: 1 + progress,
      opacity: Math.round(ringOpacity * (1 - progress) * 1000) / 1000,
    }
  })
}
