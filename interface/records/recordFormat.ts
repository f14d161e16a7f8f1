import type { ProjectRecord } from '../service/types'

const kronorFormat = new Intl.NumberFormat('sv-SE', { style: 'currency', currency: 'SEK' })

/** An amount in Swedish kronor, "1 234,50 kr", whatever the interface language. */
export function kronor(amount: number): string {
  return kronorFormat.format(amount)
}

/** A project as the add forms offer it: its name, and its customer's in parentheses. */
export function projectLabel(project: ProjectRecord): string {
  return project.customer ? `${project.name} (${project.customer.name})` : project.name
}
