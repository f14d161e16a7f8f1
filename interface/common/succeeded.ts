/**
 * Waits for a change sent to the service. A failure is written to the console
 * after `failureText` and answered as false, so the caller leaves out what
 * only follows a success (a reload, closing a form); nothing is shown.
 */
export async function succeeded(
  request: () => Promise<unknown>,
  failureText: string,
): Promise<boolean> {
  try {
    await request()
    return true
  } catch (failure) {
    console.error(failureText, failure)
    return false
  }
}
