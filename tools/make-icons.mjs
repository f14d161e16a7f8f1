#!/usr/bin/env node
// Draws the application icon from geometry and writes every form the build
// and the installers use: the 16 x 16 window icon as bytes for a C++ array,
// the PNG sizes the bundle lists and those that desktops look up in the
// hicolor theme, and the .ico and .icns containers.
//
//   node tools/make-icons.mjs [output root]   (default: the repository)
//
// Everything is computed, nothing is read, so the same Node gives the same
// bytes on every run; the outputs are committed and only change with this file.

import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { deflateSync } from 'node:zlib'

// The design lives on a 16-unit grid: at 16 px every glyph edge falls on a
// pixel edge, so the small icon stays crisp, and the larger sizes are whole
// multiples (or close) of it.
const GRID = 16
const CORNER_RADIUS = 3.5
const TOP_LEFT = [0x0e, 0x97, 0x8b]
const BOTTOM_RIGHT = [0x13, 0xb5, 0xa3]
const GLYPH = [0xf5, 0xff, 0xfd]
// The initial "T": a bar 6 wide and a stem 2 wide, 7 high in all; it sits
// half a unit above the centre, where a glyph looks centred to the eye.
const GLYPH_BOXES = [
  { x0: 5, y0: 4, x1: 11, y1: 6 },
  { x0: 7, y0: 4, x1: 9, y1: 11 },
]

export const WINDOW_ICON_SIZE = 16
// The bundle's three, then the theme sizes that menus, panels and launchers
// ask for (256 is the bundle's 128x128@2x); the install puts each PNG in
// the theme folder of its size.
export const PNG_FILES = [
  { file: 'icons/32x32.png', size: 32 },
  { file: 'icons/128x128.png', size: 128 },
  { file: 'icons/128x128@2x.png', size: 256 },
  { file: 'icons/16x16.png', size: 16 },
  { file: 'icons/22x22.png', size: 22 },
  { file: 'icons/24x24.png', size: 24 },
  { file: 'icons/48x48.png', size: 48 },
  { file: 'icons/64x64.png', size: 64 },
]
const ICO_SIZES = [16, 32, 48, 256]
const ICNS_ENTRIES = [
  { type: 'icp4', size: 16 },
  { type: 'icp5', size: 32 },
  { type: 'ic07', size: 128 },
  { type: 'ic08', size: 256 },
  { type: 'ic09', size: 512 },
]

const clamp01 = (v) => Math.min(1, Math.max(0, v))
const lerp = (a, b, t) => a + (b - a) * t

// Signed distance from (px, py) to an axis-aligned box with rounded corners:
// negative inside, in the same unit as the inputs.
function roundedBoxDistance(px, py, box, radius) {
  const cx = (box.x0 + box.x1) / 2
  const cy = (box.y0 + box.y1) / 2
  const qx = Math.abs(px - cx) - ((box.x1 - box.x0) / 2 - radius)
  const qy = Math.abs(py - cy) - ((box.y1 - box.y0) / 2 - radius)
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0))
  return outside + Math.min(Math.max(qx, qy), 0) - radius
}

// Coverage of a pixel from the distance of its centre, in pixels: a one-pixel
// ramp across the edge, which is exactly 0 or 1 where edges meet pixel edges.
const coverage = (distance) => clamp01(0.5 - distance)

export function renderIcon(size) {
  const scale = size / GRID
  const fillBox = { x0: 0, y0: 0, x1: size, y1: size }
  // Glyph edges snap to pixel edges, so that sizes that are no whole
  // multiple of the grid (22, 24) stay crisp too; whole multiples are exact.
  const snap = (v) => Math.round(v * scale)
  const glyphBoxes = GLYPH_BOXES.map((b) => ({
    x0: snap(b.x0),
    y0: snap(b.y0),
    x1: snap(b.x1),
    y1: snap(b.y1),
  }))
  const pixels = Buffer.alloc(size * size * 4)
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const px = x + 0.5
      const py = y + 0.5
      const fill = coverage(roundedBoxDistance(px, py, fillBox, CORNER_RADIUS * scale))
      const offset = (y * size + x) * 4
      // Transparent pixels still carry the fill colour, so a scaler that
      // ignores alpha blends the rim towards teal rather than black.
      const t = clamp01((px + py) / (2 * size))
      const glyph = coverage(Math.min(...glyphBoxes.map((b) => roundedBoxDistance(px, py, b, 0))))
      for (let c = 0; c < 3; c++) {
        const background = lerp(TOP_LEFT[c], BOTTOM_RIGHT[c], t)
        pixels[offset + c] = Math.round(lerp(background, GLYPH[c], glyph))
      }
      pixels[offset + 3] = Math.round(fill * 255)
    }
  }
  return pixels
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256)
  for (let n = 0; n < 256; n++) {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    table[n] = c >>> 0
  }
  return table
})()

export function crc32(bytes) {
  let c = 0xffffffff
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(data.length, 0)
  head.write(type, 4, 'latin1')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
  return Buffer.concat([head, data, crc])
}

export function encodePng(pixels, size) {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(size, 0)
  header.writeUInt32BE(size, 4)
  header[8] = 8 // bits per channel
  header[9] = 6 // RGBA
  const stride = size * 4
  const raw = Buffer.alloc((stride + 1) * size)
  for (let y = 0; y < size; y++) {
    // Each row keeps filter type 0 (none): the flat areas deflate well anyway.
    pixels.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride)
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(raw, { level: 9 })),
    pngChunk('IEND', Buffer.alloc(0)),
  ])
}

const pngOfSize = (size) => encodePng(renderIcon(size), size)

// ICO: a directory of little-endian entries, each pointing at a whole PNG
// (accepted since Windows Vista); 256 is written as 0 in the one-byte fields.
export function encodeIco(sizes) {
  const images = sizes.map(pngOfSize)
  const header = Buffer.alloc(6 + 16 * sizes.length)
  header.writeUInt16LE(1, 2) // type: icon
  header.writeUInt16LE(sizes.length, 4)
  let offset = header.length
  sizes.forEach((size, i) => {
    const entry = 6 + 16 * i
    header[entry] = size % 256
    header[entry + 1] = size % 256
    header.writeUInt16LE(1, entry + 4) // planes
    header.writeUInt16LE(32, entry + 6) // bits per pixel
    header.writeUInt32LE(images[i].length, entry + 8)
    header.writeUInt32LE(offset, entry + 12)
    offset += images[i].length
  })
  return Buffer.concat([header, ...images])
}

// ICNS: big-endian, every length counts its own 8-byte header.
export function encodeIcns(entries) {
  const blocks = entries.map(({ type, size }) => {
    const image = pngOfSize(size)
    const head = Buffer.alloc(8)
    head.write(type, 0, 'latin1')
    head.writeUInt32BE(image.length + 8, 4)
    return Buffer.concat([head, image])
  })
  const head = Buffer.alloc(8)
  head.write('icns', 0, 'latin1')
  head.writeUInt32BE(8 + blocks.reduce((sum, b) => sum + b.length, 0), 4)
  return Buffer.concat([head, ...blocks])
}

export function renderPixelsInclude(pixels) {
  const lines = ['// Generated by tools/make-icons.mjs; edit the script, not this file.']
  for (let i = 0; i < pixels.length; i += 16) {
    const row = [...pixels.subarray(i, i + 16)]
    lines.push(row.map((b) => `0x${b.toString(16).padStart(2, '0')},`).join(' '))
  }
  return lines.join('\n') + '\n'
}

export function iconFiles() {
  return {
    'context/window_icon_pixels.inc': renderPixelsInclude(renderIcon(WINDOW_ICON_SIZE)),
    ...Object.fromEntries(PNG_FILES.map(({ file, size }) => [file, pngOfSize(size)])),
    'icons/icon.ico': encodeIco(ICO_SIZES),
    'icons/icon.icns': encodeIcns(ICNS_ENTRIES),
  }
}

export function writeIcons(root) {
  const files = iconFiles()
  for (const [name, content] of Object.entries(files)) {
    const target = path.join(root, name)
    mkdirSync(path.dirname(target), { recursive: true })
    writeFileSync(target, content)
  }
  return Object.keys(files)
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const repoRoot = path.dirname(path.dirname(fileURLToPath(import.meta.url)))
  const root = process.argv[2] ?? repoRoot
  for (const name of writeIcons(root)) console.log(`make-icons: wrote ${name}`)
}
