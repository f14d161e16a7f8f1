// What the timer's page keeps in session storage beside the run itself, so
// that a page loaded after a crash of its process shows the run as it was:
// the selected project and its name, and the Timer view's input while it is
// shown.

import { onBeforeUnmount, watch, type Ref } from 'vue'
import { asFields, dropSnapshot, keepSnapshot, readSnapshot } from './pageSnapshot'
import type { EntryMoment } from './timeEntry'

const projectKey = 'tallyra.selectedProject'
const draftKey = 'tallyra.timerDraft'

/** The project selected before a crash, or null. */
export function keptProjectId(): number | null {
  const kept = readSnapshot(projectKey)
  return typeof kept === 'number' && Number.isInteger(kept) ? kept : null
}

/** Keeps every change of the selected project. */
export function keepProjectSelection(selectedProjectId: Ref<number | null>): void {
  watch(selectedProjectId, (id) => keepSnapshot(projectKey, id))
}

const projectNameKey = 'tallyra.selectedProjectName'

/** A project's id with the name it had when it was kept. */
export interface KeptProjectName {
  id: number
  name: string
}

/**
 * The name that the tray showed for the selected project before a crash, or
 * null. A page signed out has no project list to find it in again.
 */
export function keptProjectName(): KeptProjectName | null {
  const kept = asFields(readSnapshot(projectNameKey))
  return kept && typeof kept.id === 'number' && typeof kept.name === 'string'
    ? { id: kept.id, name: kept.name }
    : null
}

export function keepProjectName(id: number | null, name: string): void {
  if (id === null || !name) dropSnapshot(projectNameKey)
  else keepSnapshot(projectNameKey, { id, name })
}

export interface TimerDraft {
  description: Ref<string>
  notBillable: Ref<boolean>
  startClock: Ref<string | null>
  startMoment: Ref<EntryMoment | null>
}

function readMoment(value: unknown): EntryMoment | null {
  const kept = asFields(value)
  if (!kept || typeof kept.wall !== 'number') return null
  if (kept.boot !== null && typeof kept.boot !== 'number') return null
  return { wall: kept.wall, boot: kept.boot }
}

/**
 * Takes over the input that a Timer view shown when the page died had kept,
 * and keeps this view's input while it is shown. Leaving the view drops it,
 * as leaving the view loses its input.
 */
export function useTimerDraft(draft: TimerDraft): void {
  const kept = asFields(readSnapshot(draftKey))
  if (kept) {
    if (typeof kept.description === 'string') draft.description.value = kept.description
    if (typeof kept.notBillable === 'boolean') draft.notBillable.value = kept.notBillable
    if (typeof kept.startClock === 'string') draft.startClock.value = kept.startClock
    draft.startMoment.value = readMoment(kept.startMoment)
  }
  watch(
    [draft.description, draft.notBillable, draft.startClock, draft.startMoment],
    ([description, notBillable, startClock, startMoment]) =>
      keepSnapshot(draftKey, { description, notBillable, startClock, startMoment }),
  )
  onBeforeUnmount(() => dropSnapshot(draftKey))
}
