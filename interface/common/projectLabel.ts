import type { ProjectRecord } from '../service/types'

/** A project as the project choices offer it: its name, and its customer's in parentheses. */
export function projectLabel(project: ProjectRecord): string {
  return project.customer ? `${project.name} (${project.customer.name})` : project.name
}
