const kronorFormat = new Intl.NumberFormat('sv-SE', { style: 'currency', currency: 'SEK' })

/** An amount in Swedish kronor, "1 234,50 kr", whatever the interface language. */
export function kronor(amount: number): string {
  return kronorFormat.format(amount)
}
