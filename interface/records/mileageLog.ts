import type { MileageLogRecord, UserRecord } from '../service/types'
import { recentDates } from '../common/calendarDate'
import { storedNumber } from '../common/decimal'

// The rate a new trip starts with when the user has set none.
const fallbackRate = 25

/** The dates of the last thirty days. */
export function mileageWindow(now: Date = new Date()): { from: string; to: string } {
  return recentDates(now, 30)
}

export function defaultRate(user: UserRecord | null): number {
  return user?.default_mileage_rate || fallbackRate
}

/**
 * What a trip is worth: its distance in mil (10 km) times its rate. The rate
 * is per mil, as the form's label says, even though the service calls it
 * `rate_per_km`. A round trip is already entered as its whole distance.
 */
export function tripAmount(trip: MileageLogRecord): number {
  // Divide last: 12.4 km at 3 is 3.72, where 1.24 × 3 would not be.
  return (storedNumber(trip.distance_km) * storedNumber(trip.rate_per_km)) / 10
}

export function totalDistance(trips: readonly MileageLogRecord[]): number {
  return trips.reduce((sum, trip) => sum + storedNumber(trip.distance_km), 0)
}

export function totalAmount(trips: readonly MileageLogRecord[]): number {
  return trips.reduce((sum, trip) => sum + tripAmount(trip), 0)
}

/** A distance as the shortest decimal that reads back as the same number. */
export function distanceText(distance: number): string {
  return String(storedNumber(distance))
}
