import type { OpenDialogOptions } from '../shell'

/** One file at a time, offered from the kinds the service keeps as receipts. */
export const receiptDialogOptions: OpenDialogOptions = {
  multiple: false,
  filters: [{ name: 'Documents', extensions: ['pdf', 'jpg', 'jpeg', 'png', 'gif', 'webp'] }],
}

const mediaTypes: Record<string, string> = {
  pdf: 'application/pdf',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
}

/** The last part of a path, whichever separator the system wrote it with. */
export function receiptFileName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
  return name === '' ? 'receipt' : name
}

/**
 * The media type the upload declares. A name typed into the dialog may carry
 * any extension; the service decides what it accepts.
 */
export function receiptMediaType(fileName: string): string {
  const dot = fileName.lastIndexOf('.')
  const extension = (dot < 0 ? fileName : fileName.slice(dot + 1)).toLowerCase() || 'pdf'
  return mediaTypes[extension] ?? 'application/octet-stream'
}

/** The upload's file part, made from the dialog's path and the bytes read from it. */
export function makeReceiptFile(path: string, bytes: Uint8Array): File {
  const name = receiptFileName(path)
  return new File([bytes as Uint8Array<ArrayBuffer>], name, { type: receiptMediaType(name) })
}
