// Put into the page that the floor and Chromium show for the running-timer
// row: signs in against the demo service and starts the timer on the first
// project, as a person would in the program. The sign-in is kept in local
// storage as the page keeps its own; the page then loads again signed in.
// API_BASE_URL is replaced with the build's API base URL.
/* global window, document, location */
;(() => {
  if (!window.webkit?.messageHandlers?.ipc) {
    // Chromium: no shell; every command answers null, as in the floor.
    window.webkit = { messageHandlers: { ipc: { postMessage: async () => null } } }
  }
  const api = 'API_BASE_URL'
  if (!localStorage.getItem('api_token')) {
    fetch(`${api}/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: JSON.stringify({
        email: 'demo@tallyra.test',
        password: 'demo1234',
        device_name: 'Tallyra Desktop',
      }),
    })
      .then((response) => response.json())
      .then((answer) => {
        localStorage.setItem('api_url', api)
        localStorage.setItem('api_token', answer.token)
        location.reload()
      })
    return
  }
  const waiting = setInterval(() => {
    const select = document.querySelector('#timer-project')
    if (!select || select.options.length < 2) return
    clearInterval(waiting)
    select.selectedIndex = 1
    select.dispatchEvent(new Event('change', { bubbles: true }))
    setTimeout(() => document.querySelector('button.bg-primary-600').click(), 100)
  }, 100)
})()
