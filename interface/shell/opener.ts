import { invoke } from './invoke'

/** Opens a web, mail or telephone address in the default browser. */
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:shell|open', { path: url })
}
