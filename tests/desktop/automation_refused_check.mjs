// A WebDriver session against a build without automation must fail.
//   node automation_refused_check.mjs PROGRAM

import { startSession } from './webdriver.mjs'

const [program] = process.argv.slice(2)
let session
try {
  // A build that allows automation gives a session in a few seconds.
  session = await startSession(program, { sessionTimeoutMs: 15000 })
} catch (error) {
  console.log(`refused as it should be: ${error.message}`)
  process.exit(0)
}
await session.close()
console.error('a WebDriver session reached the page')
process.exit(1)
