import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startFakeService } from './fake-service'
import { servePage } from './page-server'

const repoRoot = fileURLToPath(new URL('../..', import.meta.url))

/**
 * Starts the fake service, builds the page against it into a folder of its
 * own (dist/ belongs to the native build) and serves that page on localhost.
 * The workers find both through the environment.
 */
export default async function globalSetup() {
  const service = await startFakeService()
  const outDir = mkdtempSync(join(tmpdir(), 'tallyra-e2e-page-'))
  try {
    execFileSync('npx', ['vite', 'build', '--outDir', outDir, '--logLevel', 'warn'], {
      cwd: repoRoot,
      env: { ...process.env, TALLYRA_API_BASE_URL: service.apiUrl },
      stdio: 'inherit',
    })
  } catch (failure) {
    await service.close()
    rmSync(outDir, { recursive: true, force: true })
    throw failure
  }
  const page = await servePage(outDir)
  process.env.TALLYRA_E2E_PAGE_URL = page.url
  process.env.TALLYRA_E2E_SERVICE_URL = service.url

  return async () => {
    await page.close()
    await service.close()
    rmSync(outDir, { recursive: true, force: true })
  }
}
