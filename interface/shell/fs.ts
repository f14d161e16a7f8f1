import { base64ToBytes } from './base64'
import { invoke } from './invoke'

/** Reads a file that the file dialog handed out in this run. */
export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>('plugin:fs|read_file', { path }))
}
