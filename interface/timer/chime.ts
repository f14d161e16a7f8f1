const frequencyHz = 880
const startGain = 0.3
const endGain = 0.01
const lengthSeconds = 0.5

/**
 * Plays the short half-hour tone. Never fails towards its caller: a missing
 * or broken audio output only costs a console warning.
 */
export function playChime(): void {
  const warn = (failure: unknown) => console.warn('Could not play notification sound:', failure)
  try {
    // One context per tone, closed again once the tone has ended.
    const context = new AudioContext()
    const oscillator = context.createOscillator()
    const gain = context.createGain()
    oscillator.type = 'sine'
    oscillator.frequency.value = frequencyHz
    oscillator.connect(gain)
    gain.connect(context.destination)

    const t0 = context.currentTime
    gain.gain.setValueAtTime(startGain, t0)
    gain.gain.exponentialRampToValueAtTime(endGain, t0 + lengthSeconds)
    oscillator.onended = () => {
      context.close().catch(() => {
        // Closing is only tidying up.
      })
    }
    oscillator.start(t0)
    oscillator.stop(t0 + lengthSeconds)
    // A context made without a user gesture may start suspended. Never wait
    // for the resume: without a sound device it never settles.
    if (context.state === 'suspended') context.resume().catch(warn)
  } catch (failure) {
    warn(failure)
  }
}
