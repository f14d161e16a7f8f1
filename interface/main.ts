// The page script: brings the application up in a fixed order.
import { createPinia } from 'pinia'
import { createApp } from 'vue'
// 1. The translation instance, in the stored language.
import { i18n } from './app/i18n'
// 2. The service client's stored base URL and token.
import './service/client'
import App from './app/App.vue'
import { probeBootClock } from './timer/bootClock'
import './style.css'

// 3. The application from the root view.
const app = createApp(App)
// 4. The store container; the stores come into being on first use.
app.use(createPinia())
// 5. The translation instance, so every view can take `t` from it.
app.use(i18n)
// 6. Mounting creates the root view, which starts its own start-up; the
// timer first learns whether the shell has a clock that counts sleep.
void probeBootClock().then(() => app.mount('#app'))
