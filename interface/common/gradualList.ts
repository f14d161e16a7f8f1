import { onBeforeUnmount, ref, watch, type Ref, type ShallowRef } from 'vue'

// Rows drawn when a list arrives, and drawn more each time the end of the
// drawn rows scrolls into sight.
export const rowsPerStep = 60

/**
 * How many rows of a list to draw. A week of entries can run to thousands of
 * rows, and building and laying them all out at once freezes the window for
 * seconds; so a list shows its first rows, and the next ones as the person
 * scrolls to the end of those. The caller draws the element `end` after the
 * drawn rows while rows are left, keyed by the count so that each step makes
 * it anew.
 */
export function useRevealedRows(
  list: Ref<readonly unknown[]>,
  end: Readonly<ShallowRef<HTMLElement | null>>,
) {
  const shown = ref(rowsPerStep)
  const observer =
    typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => {
          if (entries.some((entry) => entry.isIntersecting)) more()
        })

  function more(): void {
    if (shown.value < list.value.length) shown.value += rowsPerStep
  }

  watch(list, () => {
    shown.value = rowsPerStep
  })
  // A new element is seen at once while the end stays in sight.
  watch(end, (element, former) => {
    if (former) observer?.unobserve(former)
    if (element) observer?.observe(element)
  })
  onBeforeUnmount(() => observer?.disconnect())
  return shown
}
