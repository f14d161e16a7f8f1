import { invoke } from './invoke'

/**
 * The shell's clock that counts from boot, sleep included, in milliseconds.
 * Nobody sets it, and it goes on through every page the shell loads.
 */
export async function readBootTime(): Promise<number> {
  const ms = await invoke<unknown>('get_boot_time')
  if (typeof ms !== 'number' || !Number.isSafeInteger(ms)) throw `Unreadable boot time: ${ms}`
  return ms
}
