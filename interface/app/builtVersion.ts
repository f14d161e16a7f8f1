/**
 * The program's version (package.json's), fixed when the page is built: the
 * About dialog shows it until the shell answers its own.
 */
export const builtVersion: string = __TALLYRA_VERSION__
