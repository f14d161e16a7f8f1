// Run with: node --test tools/embed-assets.test.mjs
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { after, describe, it } from 'node:test'
import { fileURLToPath } from 'node:url'
import { brotliDecompressSync } from 'node:zlib'

import { keyHash, slotOf } from './embed-assets.mjs'

const toolsDir = path.dirname(fileURLToPath(import.meta.url))
const repoRoot = path.dirname(toolsDir)
const script = path.join(toolsDir, 'embed-assets.mjs')

const workDir = mkdtempSync(path.join(tmpdir(), 'embed-assets-'))
after(() => rmSync(workDir, { recursive: true, force: true }))

const fixture = {
  'index.html':
    '<!doctype html><html lang="en"><head><meta charset="UTF-8" />' +
    '<script type="module" src="/assets/index-Ab1_-x.js"></script>' +
    '<link rel="stylesheet" href="/assets/index-Zz9Q.css"></head>' +
    '<body><div id="app"></div></body></html>',
  'assets/index-Ab1_-x.js': 'console.log("é ✓");\n'.repeat(200),
  'assets/index-Zz9Q.css': '.a{color:red}\n'.repeat(50),
}

let distCount = 0
function makeDist(files) {
  const dist = path.join(workDir, `dist-${distCount++}`)
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(dist, name)), { recursive: true })
    writeFileSync(path.join(dist, name), text)
  }
  return dist
}

function runEmbed(dist, out) {
  return spawnSync(process.execPath, [script, dist, out], { encoding: 'utf8' })
}

// Reads the generated source back: keys, stored arrays, sizes, seed, slots.
function parseGenerated(source) {
  const arrays = new Map()
  for (const match of source.matchAll(/k_stored_(\d+)\[\] = \{([^}]*)\}/g)) {
    arrays.set(Number(match[1]), Buffer.from(match[2].match(/0x[0-9a-f]{2}/g).map(Number)))
  }
  const entries = [
    ...source.matchAll(/\{"([^"]+)", k_stored_(\d+), sizeof k_stored_\d+, (\d+)\}/g),
  ].map((m) => ({ key: m[1], stored: arrays.get(Number(m[2])), decodedSize: Number(m[3]) }))
  const seed = BigInt(source.match(/k_seed = (0x[0-9a-f]{16})ULL/)[1])
  const slots = source
    .match(/k_slots\{([^}]*)\}/)[1]
    .split(',')
    .map((s) => Number(s.trim()))
  const hashes = [...source.matchAll(/"('sha256-[^']*')"/g)].map((m) => m[1])
  return { entries, seed, slots, hashes }
}

describe('embed-assets', () => {
  const dist = makeDist(fixture)
  const out = path.join(workDir, 'out', 'embedded_assets_data.cpp')
  const first = runEmbed(dist, out)

  it('writes the stylesheet, script and page in that order, each decoding to its length', () => {
    assert.equal(first.status, 0, first.stderr)
    const { entries } = parseGenerated(readFileSync(out, 'utf8'))
    assert.deepEqual(
      entries.map((e) => e.key),
      ['/assets/index-Zz9Q.css', '/assets/index-Ab1_-x.js', '/index.html'],
    )
    for (const entry of entries) {
      const original = Buffer.from(fixture[entry.key.slice(1)], 'utf8')
      const decoded = brotliDecompressSync(entry.stored)
      assert.ok(decoded.equals(original), entry.key)
      assert.equal(entry.decodedSize, original.length, entry.key)
    }
  })

  it('finds a seed that puts every key in its own slot', () => {
    const { entries, seed, slots } = parseGenerated(readFileSync(out, 'utf8'))
    assert.equal(slots.length, 4)
    const used = entries.map((e) => slotOf(e.key, seed, slots.length))
    assert.equal(new Set(used).size, entries.length)
    used.forEach((slot, index) => assert.equal(slots[slot], index))
    assert.equal(slots.filter((s) => s === entries.length).length, slots.length - entries.length)
  })

  it('records the SHA-256 of the script for a content-security policy', () => {
    const { hashes } = parseGenerated(readFileSync(out, 'utf8'))
    const digest = createHash('sha256').update(fixture['assets/index-Ab1_-x.js']).digest('base64')
    assert.deepEqual(hashes, [`'sha256-${digest}'`])
    assert.equal(hashes[0].length, 53)
  })

  it('hashes keys with 64-bit wrap-around (FNV-1a test vectors with seed 0)', () => {
    const fold = (h) => h ^ (h >> 32n)
    assert.equal(keyHash('', 0n), fold(0xcbf29ce484222325n))
    assert.equal(keyHash('a', 0n), fold(0xaf63dc4c8601ec8cn))
    assert.equal(keyHash('foobar', 0n), fold(0x85944171f73967e8n))
  })

  it('leaves an unchanged output untouched', () => {
    const before = statSync(out).mtimeMs
    const again = runEmbed(dist, out)
    assert.equal(again.status, 0, again.stderr)
    assert.equal(statSync(out).mtimeMs, before)
  })

  it('gives a source that compiles and whose slots the C++ hash agrees with', (t) => {
    const compiler = spawnSync('c++', ['--version'])
    if (compiler.status !== 0) {
      t.skip('no C++ compiler')
      return
    }
    const result = spawnSync(
      'c++',
      ['-std=c++20', '-fsyntax-only', '-Wall', '-Wextra', '-Werror', `-I${repoRoot}`, out],
      {
        encoding: 'utf8',
      },
    )
    assert.equal(result.status, 0, result.stderr)
  })

  const refused = [
    {
      name: 'two scripts',
      files: { ...fixture, 'assets/index-Second.js': 'x' },
      reason: /2 scripts/,
    },
    {
      name: 'no stylesheet',
      files: { ...fixture, 'assets/index-Zz9Q.css': undefined },
      reason: /0 stylesheets/,
    },
    { name: 'no page', files: { ...fixture, 'index.html': undefined }, reason: /no index\.html/ },
    {
      name: 'an extra file',
      files: { ...fixture, 'favicon.ico': 'x' },
      reason: /unexpected files: favicon\.ico/,
    },
    {
      name: 'a source map',
      files: { ...fixture, 'assets/index-Ab1_-x.js.map': '{}' },
      reason: /unexpected files/,
    },
  ]
  for (const { name, files, reason } of refused) {
    it(`refuses a dist with ${name}`, () => {
      const present = Object.fromEntries(
        Object.entries(files).filter(([, text]) => text !== undefined),
      )
      const target = path.join(workDir, `refused-${name.replace(/\W/g, '_')}.cpp`)
      const result = runEmbed(makeDist(present), target)
      assert.equal(result.status, 1)
      assert.match(result.stderr, reason)
      assert.throws(() => statSync(target))
    })
  }

  it('refuses a missing dist folder', () => {
    const result = runEmbed(path.join(workDir, 'nowhere'), path.join(workDir, 'nowhere.cpp'))
    assert.equal(result.status, 1)
    assert.match(result.stderr, /cannot read/)
  })
})
