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
 * own (each native build keeps its page in <build>/dist) and serves that page
 * on localhost. Vite's cache folder is private too, so the build never waits
 * on a native build's page build. The workers find both through the
 * environment.
 */
export default async function globalSetup() {
  const service = await startFakeService()
  const workDir = mkdtempSync(join(tmpdir(), 'tallyra-e2e-page-'))
  const outDir = join(workDir, 'dist')
  try {
    execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
      cwd: repoRoot,
      env: {
        ...process.env,
        TALLYRA_API_BASE_URL: service.apiUrl,
        TALLYRA_PAGE_OUT_DIR: outDir,
        TALLYRA_PAGE_CACHE_DIR: join(workDir, 'vite-cache'),
      },
      stdio: 'inherit',
    })
  } catch (failure) {
    await service.close()
    rmSync(workDir, { recursive: true, force: true })
    throw failure
  }
  const page = await servePage(outDir)
  process.env.TALLYRA_E2E_PAGE_URL = page.url
  process.env.TALLYRA_E2E_SERVICE_URL = service.url

  return async () => {
    await page.close()
    await service.close()
    rmSync(workDir, { recursive: true, force: true })
  }
}
