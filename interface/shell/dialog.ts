import { invoke } from './invoke'

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface OpenDialogOptions {
  title?: string
  multiple?: false
  directory?: false
  filters?: DialogFilter[]
}

/** Asks the user for one file; answers its path, or null when cancelled. */
export async function openDialog(options: OpenDialogOptions = {}): Promise<string | null> {
  return await invoke<string | null>('plugin:dialog|open', { options })
}
