import { describe, expect, it } from 'vitest'
import { useRowEdit } from './useRowEdit'

interface Row {
  id: number
  title: string
  note: string | null
}

const rows: Row[] = [
  { id: 1, title: 'Offert', note: 'ring först' },
  { id: 2, title: 'Revisor', note: null },
]

const edit = () =>
  useRowEdit({ title: '', note: '' }, (row: Row) => ({ title: row.title, note: row.note ?? '' }))

describe('useRowEdit', () => {
  it('opens one row at a time, each with its own values', () => {
    const { editingId, editFields, startEdit, cancelEdit } = edit()
    expect([editingId.value, { ...editFields }]).toEqual([null, { title: '', note: '' }])

    startEdit(rows[0]!)
    editFields.title = 'Offert v2'
    startEdit(rows[1]!)
    // The other row's unsaved input is gone.
    expect([editingId.value, { ...editFields }]).toEqual([2, { title: 'Revisor', note: '' }])

    cancelEdit()
    expect(editingId.value).toBeNull()
  })

  it.each([
    { open: 1, saved: 1, after: null },
    // An edit opened on another row while the save was in flight stays open.
    { open: 2, saved: 1, after: 2 },
    { open: null, saved: 1, after: null },
  ])('a save of row $saved with row $open open leaves $after open', ({ open, saved, after }) => {
    const { editingId, startEdit, finishEdit } = edit()
    if (open !== null) startEdit(rows[open - 1]!)
    finishEdit(rows[saved - 1]!)
    expect(editingId.value).toBe(after)
  })
})
