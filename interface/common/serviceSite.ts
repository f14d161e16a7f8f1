import { webBaseUrl } from '../service/client'

/** The service's domain name, as the About and Help dialogs print it. */
export const serviceDomain: string = __TALLYRA_SERVICE_DOMAIN__

/** The service's home page: the built-in API base URL without "/api". */
export const homePageUrl: string = webBaseUrl

export const contactPageUrl = `${webBaseUrl}/kontakt`
