// The product wordmark, drawn for light backgrounds. It has no size of its
// own and scales to the height of the image element that shows it.
const wordmark =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 32" fill="none">' +
  '<defs><linearGradient id="tallyra-gradient" x1="0%" y1="0%" x2="100%" y2="0%">' +
  '<stop offset="0%" stop-color="#0d9488"/><stop offset="100%" stop-color="#14b8a6"/>' +
  '</linearGradient></defs>' +
  '<text x="0" y="24" font-family="system-ui, -apple-system, sans-serif" font-size="26" ' +
  'font-weight="700" letter-spacing="-0.5">' +
  '<tspan fill="url(#tallyra-gradient)">Tall</tspan><tspan fill="#0f172a">yra</tspan>' +
  '</text></svg>'

export const logoDataUrl = `data:image/svg+xml;base64,${btoa(wordmark)}`
