const frequencyHz = 880
const startGain = 0.3
const endGain = 0.01
const lengthSeconds = 0.5
// How long a suspended context may take to start. Without a sound device
// WebKitGTK leaves it suspended and its resume never settles.
const startLimitMs = 1000

/**
 * Plays the short half-hour tone. Never fails towards its caller: a missing
 * or broken audio output only costs a console warning.
 */
export function playChime(): void {
  const warn = (failure: unknown) => console.warn('Could not play notification sound:', failure)
  try {
    // One context per tone, closed again once the tone has ended.
    const context = new AudioContext()
    let closed = false
    const close = () => {
      if (closed) return
      closed = true
      context.close().catch(() => {
        // Closing is only tidying up.
      })
    }
    const oscillator = context.createOscillator()
    const gain = context.createGain()
    oscillator.type = 'sine'
    oscillator.frequency.value = frequencyHz
    oscillator.connect(gain)
    gain.connect(context.destination)

    const t0 = context.currentTime
    gain.gain.setValueAtTime(startGain, t0)
    gain.gain.exponentialRampToValueAtTime(endGain, t0 + lengthSeconds)
    oscillator.onended = close
    oscillator.start(t0)
    oscillator.stop(t0 + lengthSeconds)
    // A context made without a user gesture may start suspended. The tick
    // never waits for the resume; one that has not started in time counts as
    // no audio output, warned about once for this tone.
    if (context.state === 'suspended') {
      const noOutput = (failure: unknown) => {
        if (closed) return
        warn(failure)
        close()
      }
      const limit = setTimeout(() => {
        if (context.state !== 'running') {
          noOutput(new Error(`No audio output started within ${startLimitMs} ms`))
        }
      }, startLimitMs)
      context.resume().then(
        () => clearTimeout(limit),
        (failure: unknown) => {
          clearTimeout(limit)
          noOutput(failure)
        },
      )
    }
  } catch (failure) {
    warn(failure)
  }
}
