// The demo account and the records a fresh fake service starts with. Dates are
// counted back from today's UTC date, the calendar the page computes its list
// windows in, so the seeded rows always fall inside (or just outside) them.

export const DEMO_EMAIL = 'demo@tallyra.test'
export const DEMO_PASSWORD = 'demo1234'

// A 1x1 transparent PNG, standing in for the one receipt that comes seeded.
const TINY_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
)

export function utcDate(daysAgo = 0, now = Date.now()) {
  return new Date(now - daysAgo * 86_400_000).toISOString().slice(0, 10)
}

export function seedState(now = Date.now()) {
  const day = (n) => utcDate(n, now)
  const acme = { id: 1, name: 'Acme AB' }
  const nordljus = { id: 2, name: 'Nordljus Design' }

  const state = {
    user: {
      id: 1,
      name: 'Demo Användare',
      email: DEMO_EMAIL,
      timer_round_to_minutes: 15,
      default_mileage_rate: 25,
    },
    projects: [
      { id: 1, name: 'Webbplats', status: 'active', customer_id: 1, customer: acme },
      { id: 2, name: 'Mobilapp', status: 'active', customer_id: 2, customer: nordljus },
      { id: 3, name: 'Intern administration', status: 'active', customer_id: null, customer: null },
      { id: 4, name: 'Gammal kampanj', status: 'archived', customer_id: 1, customer: acme },
    ],
    timeLogs: [
      {
        id: 1,
        project_id: 1,
        date: day(0),
        minutes: 90,
        description: 'Startsida: ny hero-sektion',
        start_time: '08:30',
        end_time: '10:00',
        is_billable: true,
      },
      {
        id: 2,
        project_id: 3,
        date: day(0),
        minutes: 30,
        description: 'Veckomöte',
        start_time: null,
        end_time: null,
        is_billable: false,
      },
      {
        id: 3,
        project_id: 2,
        date: day(1),
        minutes: 120,
        description: 'API-integration',
        start_time: '13:00',
        end_time: '15:00',
        is_billable: true,
      },
      {
        id: 4,
        project_id: 1,
        date: day(2),
        minutes: 45,
        description: null,
        start_time: null,
        end_time: null,
        is_billable: true,
      },
      {
        id: 5,
        project_id: 2,
        date: day(5),
        minutes: 240,
        description: 'Push-notiser',
        start_time: null,
        end_time: null,
        is_billable: true,
      },
      {
        id: 6,
        project_id: 1,
        date: day(12),
        minutes: 60,
        description: 'Kickoff',
        start_time: null,
        end_time: null,
        is_billable: true,
      },
    ],
    tasks: [
      {
        id: 1,
        title: 'Skicka offert till Acme',
        project_id: 1,
        due_date: day(-1),
        is_completed: false,
      },
      { id: 2, title: 'Uppdatera beroenden', project_id: 2, due_date: day(1), is_completed: false },
      {
        id: 3,
        title: 'Boka möte med revisorn',
        project_id: 3,
        due_date: null,
        is_completed: false,
      },
      {
        id: 4,
        title: 'Läs på om momsregler',
        project_id: null,
        due_date: null,
        is_completed: false,
      },
      {
        id: 5,
        title: 'Rätta inloggningsfelet',
        project_id: 2,
        due_date: day(3),
        is_completed: true,
      },
    ],
    expenses: [
      {
        id: 1,
        project_id: 2,
        date: day(3),
        description: 'Designprogram, månadslicens',
        amount: 659,
        vat_amount: 131.8,
        category: 'software',
        is_billable: true,
        receipt_path: 'receipts/1-licens.png',
      },
      // Amounts may come as decimal text; one seeded row keeps the page honest.
      {
        id: 2,
        project_id: 1,
        date: day(8),
        description: 'Tåg Stockholm–Uppsala',
        amount: '189.00',
        vat_amount: '11.34',
        category: 'travel',
        is_billable: true,
        receipt_path: null,
      },
      {
        id: 3,
        project_id: null,
        date: day(20),
        description: 'Lunch med kund',
        amount: 412.5,
        vat_amount: null,
        category: 'food',
        is_billable: false,
        receipt_path: null,
      },
      {
        id: 4,
        project_id: null,
        date: day(40),
        description: 'Skärm',
        amount: 3490,
        vat_amount: 698,
        category: 'equipment',
        is_billable: false,
        receipt_path: null,
      },
    ],
    mileageLogs: [
      {
        id: 1,
        project_id: 1,
        date: day(2),
        from_location: 'Stockholm',
        to_location: 'Uppsala',
        distance_km: 70,
        purpose: 'Kundmöte',
        is_round_trip: false,
        is_billable: true,
        rate_per_km: 25,
      },
      {
        id: 2,
        project_id: 2,
        date: day(15),
        from_location: 'Göteborg',
        to_location: 'Borås',
        distance_km: 64.5,
        purpose: null,
        is_round_trip: true,
        is_billable: true,
        rate_per_km: 25,
      },
      {
        id: 3,
        project_id: null,
        date: day(35),
        from_location: 'Malmö',
        to_location: 'Lund',
        distance_km: 20,
        purpose: 'Mässa',
        is_round_trip: false,
        is_billable: false,
        rate_per_km: 25,
      },
    ],
    // Stored receipt files by their path under /storage/.
    receipts: new Map([['receipts/1-licens.png', { mimeType: 'image/png', data: TINY_PNG }]]),
    // Bearer token -> user id.
    tokens: new Map(),
    nextId: 100,
  }
  return state
}
