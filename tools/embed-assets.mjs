#!/usr/bin/env node
// Turns the built page folder (<build>/dist) into a C++ source that keeps every file as one
// brotli stream in constant data, with a perfect-hash table over the URL
// paths and the script's SHA-256 for a content-security policy.
//
//   node tools/embed-assets.mjs <page folder> <output .cpp>
//
// The key hash must stay identical to `asset_key_hash` in
// context/embedded_assets_table.hpp; the generated source static_asserts
// every key's slot, so a drift between the two fails the build.

import { createHash } from 'node:crypto'
import { mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'
import { brotliCompressSync, brotliDecompressSync, constants } from 'node:zlib'

const MASK_64 = (1n << 64n) - 1n
const FNV_OFFSET_BASIS = 0xcbf29ce484222325n
const FNV_PRIME = 0x100000001b3n
const GOLDEN_GAMMA = 0x9e3779b97f4a7c15n
const MAX_SEED_TRIES = 1 << 16

export class EmbedError extends Error {}

// FNV-1a over the key's UTF-8 bytes, starting from the offset basis XOR the
// seed, then the high half folded into the low half so that a small
// power-of-two table sees every input bit. All maths modulo 2^64 in BigInt.
export function keyHash(key, seed) {
  let h = (FNV_OFFSET_BASIS ^ seed) & MASK_64
  for (const byte of Buffer.from(key, 'utf8')) {
    h ^= BigInt(byte)
    h = (h * FNV_PRIME) & MASK_64
  }
  return h ^ (h >> 32n)
}

export function slotOf(key, seed, slotCount) {
  return Number(keyHash(key, seed) & BigInt(slotCount - 1))
}

// Candidate seeds walk the golden-ratio sequence so every bit of the seed
// varies; the walk is fixed, so the same keys always give the same seed.
export function findSeed(keys, slotCount) {
  for (let i = 0n; i < BigInt(MAX_SEED_TRIES); i++) {
    const seed = (i * GOLDEN_GAMMA) & MASK_64
    const slots = keys.map((key) => slotOf(key, seed, slotCount))
    if (new Set(slots).size === keys.length) return { seed, slots }
  }
  throw new EmbedError(`no perfect-hash seed found for ${keys.length} keys`)
}

function listFiles(root, folder = '') {
  const found = []
  for (const entry of readdirSync(path.join(root, folder), { withFileTypes: true })) {
    const relative = folder ? `${folder}/${entry.name}` : entry.name
    if (entry.isDirectory()) found.push(...listFiles(root, relative))
    else found.push(relative)
  }
  return found.sort()
}

const TAGGED_NAME = /^assets\/index-[A-Za-z0-9_-]+\.(css|js)$/

// The shell serves exactly one page, one script and one stylesheet; anything
// else in dist/ would be silently unreachable, so refuse it.
export function collectDist(distDir) {
  let files
  try {
    files = listFiles(distDir)
  } catch (error) {
    throw new EmbedError(`cannot read ${distDir}: ${error.message}`)
  }
  const styles = files.filter((f) => TAGGED_NAME.test(f) && f.endsWith('.css'))
  const scripts = files.filter((f) => TAGGED_NAME.test(f) && f.endsWith('.js'))
  const pages = files.filter((f) => f === 'index.html')
  const others = files.filter(
    (f) => !styles.includes(f) && !scripts.includes(f) && f !== 'index.html',
  )
  const problems = []
  if (pages.length !== 1) problems.push('no index.html')
  if (scripts.length !== 1) problems.push(`${scripts.length} scripts assets/index-*.js (want 1)`)
  if (styles.length !== 1) problems.push(`${styles.length} stylesheets assets/index-*.css (want 1)`)
  if (others.length > 0) problems.push(`unexpected files: ${others.join(', ')}`)
  if (problems.length > 0) {
    throw new EmbedError(
      `${distDir} must hold index.html, one assets/index-*.js and one assets/index-*.css: ${problems.join('; ')}`,
    )
  }
  return [styles[0], scripts[0], 'index.html'].map((file) => ({
    key: `/${file}`,
    bytes: readFileSync(path.join(distDir, file)),
  }))
}

export function compress(bytes) {
  const stored = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_TEXT,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  })
  if (!brotliDecompressSync(stored).equals(bytes)) {
    throw new EmbedError('brotli round trip changed the bytes')
  }
  return stored
}

export function scriptHash(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`
}

export function slotCountFor(keyCount) {
  let count = 1
  while (count < keyCount) count *= 2
  return count
}

export function buildTable(files) {
  const slotCount = slotCountFor(files.length)
  const { seed, slots } = findSeed(
    files.map((f) => f.key),
    slotCount,
  )
  const entries = files.map((file, index) => ({
    key: file.key,
    stored: compress(file.bytes),
    decodedSize: file.bytes.length,
    slot: slots[index],
  }))
  const slotToEntry = new Array(slotCount).fill(entries.length)
  entries.forEach((entry, index) => {
    slotToEntry[entry.slot] = index
  })
  const script = files.find((f) => f.key.endsWith('.js'))
  return { seed, slotCount, entries, slotToEntry, scriptHashes: [scriptHash(script.bytes)] }
}

function cppString(text) {
  let out = '"'
  for (const byte of Buffer.from(text, 'utf8')) {
    if (byte >= 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x5c && byte !== 0x3f) {
      out += String.fromCharCode(byte)
    } else {
      out += `\\${byte.toString(8).padStart(3, '0')}`
    }
  }
  return `${out}"`
}

function cppBytes(bytes) {
  const lines = []
  for (let i = 0; i < bytes.length; i += 16) {
    const row = [...bytes.subarray(i, i + 16)].map((b) => `0x${b.toString(16).padStart(2, '0')}`)
    lines.push(`    ${row.join(', ')},`)
  }
  return lines.join('\n')
}

export function renderCpp(table) {
  const { seed, slotCount, entries, slotToEntry, scriptHashes } = table
  const out = []
  out.push('// Generated by tools/embed-assets.mjs from the built page; do not edit.')
  out.push('#include "context/embedded_assets_table.hpp"')
  out.push('')
  out.push('#include <array>')
  out.push('#include <cstdint>')
  out.push('#include <string_view>')
  out.push('')
  out.push('namespace context::embedded {')
  out.push('namespace {')
  out.push('')
  entries.forEach((entry, index) => {
    out.push(`// ${entry.key}: ${entry.stored.length} stored bytes, ${entry.decodedSize} decoded`)
    out.push(`static constexpr unsigned char k_stored_${index}[] = {`)
    out.push(cppBytes(entry.stored))
    out.push('};')
    out.push('')
  })
  out.push(`constexpr std::uint64_t k_seed = 0x${seed.toString(16).padStart(16, '0')}ULL;`)
  out.push('')
  out.push(`constexpr std::array<AssetEntry, ${entries.length}> k_entries{{`)
  entries.forEach((entry, index) => {
    out.push(
      `    {${cppString(entry.key)}, k_stored_${index}, sizeof k_stored_${index}, ${entry.decodedSize}},`,
    )
  })
  out.push('}};')
  out.push('')
  out.push(`constexpr std::array<std::uint8_t, ${slotCount}> k_slots{${slotToEntry.join(', ')}};`)
  out.push('')
  out.push(`constexpr std::array<std::string_view, ${scriptHashes.length}> k_script_hashes{`)
  scriptHashes.forEach((hash) => out.push(`    ${cppString(hash)},`))
  out.push('};')
  out.push('')
  out.push('// Every key must land in its own slot with the C++ hash too.')
  entries.forEach((entry, index) => {
    out.push(
      `static_assert(k_slots[asset_slot(k_entries[${index}].key, k_seed, k_slots.size())] == ${index});`,
    )
  })
  out.push('')
  out.push('} // namespace')
  out.push('')
  out.push('// The page has no inline script or style, so no page carries hashes of its own.')
  out.push(
    'const AssetTable embedded_asset_table{k_seed, k_entries, k_slots, k_script_hashes, {}};',
  )
  out.push('')
  out.push('} // namespace context::embedded')
  out.push('')
  return out.join('\n')
}

// Leaves an unchanged output untouched so that the build does not relink.
export function writeIfChanged(file, text) {
  let current = null
  try {
    current = readFileSync(file, 'utf8')
  } catch {
    // no previous output
  }
  if (current === text) return false
  mkdirSync(path.dirname(file), { recursive: true })
  const temporary = `${file}.tmp-${process.pid}`
  writeFileSync(temporary, text)
  renameSync(temporary, file)
  return true
}

export function embed(distDir, outFile) {
  const table = buildTable(collectDist(distDir))
  return { table, written: writeIfChanged(outFile, renderCpp(table)) }
}

function main(argv) {
  if (argv.length !== 2) {
    console.error('usage: node tools/embed-assets.mjs <dist folder> <output .cpp>')
    return 2
  }
  try {
    embed(argv[0], argv[1])
    return 0
  } catch (error) {
    if (error instanceof EmbedError) {
      console.error(`embed-assets: ${error.message}`)
      return 1
    }
    throw error
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  process.exitCode = main(process.argv.slice(2))
}
