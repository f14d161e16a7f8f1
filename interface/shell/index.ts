// The page's only door to the desktop shell.
export { setTransport, type Transport } from './transport'
export { invoke, type InvokeArgs } from './invoke'
export { listen, type EventHandler, type ShellEvent, type UnlistenFn } from './event'
export { getCurrentWindow, type ShellWindow } from './window'
export { fetch } from './http'
export { openUrl } from './opener'
export { openDialog, type DialogFilter, type OpenDialogOptions } from './dialog'
export { readFile } from './fs'
