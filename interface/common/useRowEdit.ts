import { reactive, ref } from 'vue'

/**
 * The one row of a list that shows its edit form, matched by id so that the
 * form stays open over reloads of the list, and the form's fields.
 */
export function useRowEdit<Row extends { id: number }, Fields extends object>(
  initialFields: Fields,
  fieldsOf: (row: Row) => Fields,
) {
  const editingId = ref<number | null>(null)
  const editFields = reactive(initialFields)

  /** Opens the row's form with its values; a form open on another row loses its input. */
  function startEdit(row: Row): void {
    editingId.value = row.id
    Object.assign(editFields, fieldsOf(row))
  }

  function cancelEdit(): void {
    editingId.value = null
  }

  /** Closes the form after the row's save; an edit opened on another row meanwhile stays open. */
  function finishEdit(row: Row): void {
    if (editingId.value === row.id) editingId.value = null
  }

  return { editingId, editFields, startEdit, cancelEdit, finishEdit }
}
