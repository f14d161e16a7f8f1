/// <reference types="vite/client" />

// Build settings of the service, fixed when the page is built (vite.config.ts).
declare const __TALLYRA_SERVICE_DOMAIN__: string
declare const __TALLYRA_DEV_DOMAIN__: string
declare const __TALLYRA_API_BASE_URL__: string
// The program's version (package.json).
declare const __TALLYRA_VERSION__: string

// A message catalogue compiled when the page is built (tools/precompile-messages.ts).
declare module '*?messages' {
  const catalogue: { [name: string]: object }
  export default catalogue
}
