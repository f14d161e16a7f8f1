import { flushPromises, type DOMWrapper, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAuthStore } from '../service/auth'
import { useProjectsStore } from '../service/projects'
import type { MileageLogRecord, UserRecord } from '../service/types'
import { allowConsole } from '../testing/console'
import { setTimeZone } from '../testing/timeZone'
import { answerConfirm, choose, mountLoaded } from '../testing/views'
import Mileage from './Mileage.vue'
import {
  defaultRate,
  distanceText,
  mileageWindow,
  totalAmount,
  totalDistance,
  tripAmount,
} from './mileageLog'
import { kronor } from './recordFormat'
import { failure, heldAnswer, stubService } from '../testing/testService'

const acme = { id: 7, name: 'Webbplats', customer: { name: 'Acme AB' } }
const intern = { id: 8, name: 'Intern', customer: null }

const trip = (id: number, fields: Partial<MileageLogRecord> = {}): MileageLogRecord => ({
  id,
  date: '2025-03-08',
  from_location: 'Stockholm',
  to_location: 'Uppsala',
  distance_km: 70,
  rate_per_km: 25,
  purpose: null,
  is_round_trip: false,
  is_billable: true,
  project_id: null,
  project: null,
  ...fields,
})

const uppsala = trip(1, { purpose: 'Kundmöte', project_id: 7, project: acme })
const boras = trip(2, {
  date: '2025-02-23',
  from_location: 'Göteborg',
  to_location: 'Borås',
  distance_km: 64.5,
  rate_per_km: 30,
  is_round_trip: true,
})

// 10:00 in Stockholm on 2025-03-10; thirty days back is 2025-02-08.
const list = 'GET /mileage-logs?from=2025-02-08&to=2025-03-10'
const nbsp = '\u00a0'

beforeEach(() => {
  setTimeZone('Europe/Stockholm')
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2025-03-10T09:00:00Z') })
  setActivePinia(createPinia())
  useProjectsStore().items = [acme, intern]
  useAuthStore().user = { id: 1, default_mileage_rate: 18.5 }
})

afterEach(() => {
  vi.useRealTimers()
})

const mountMileage = () => mountLoaded(Mileage)

const button = (view: VueWrapper, text: string) =>
  view.findAll('button').find((b) => b.text() === text)!
const field = (within: VueWrapper | DOMWrapper<Element>, selector: string) =>
  within.find(selector).element as HTMLInputElement
const rowTexts = (view: VueWrapper) => view.findAll('li').map((li) => li.text())

async function fillTrip(view: VueWrapper, from: string, to: string, distance: string) {
  await view.find('#trip-from').setValue(from)
  await view.find('#trip-to').setValue(to)
  await view.find('#trip-distance').setValue(distance)
}

describe('mileage figures', () => {
  it.each([
    // Past local midnight east of UTC: both ends are still yesterday's UTC date.
    { zone: 'Europe/Stockholm', now: '2025-03-10T23:30:00Z', from: '2025-02-08', to: '2025-03-10' },
    { zone: 'UTC', now: '2025-03-10T12:00:00Z', from: '2025-02-08', to: '2025-03-10' },
    // Thirty calendar days back over the change to summer time, not 720 hours.
    { zone: 'Europe/Stockholm', now: '2025-04-10T23:30:00Z', from: '2025-03-12', to: '2025-04-10' },
    { zone: 'America/New_York', now: '2025-03-10T02:00:00Z', from: '2025-02-08', to: '2025-03-10' },
  ])('window at $now in $zone: $from to $to', ({ zone, now, from, to }) => {
    setTimeZone(zone)
    expect(mileageWindow(new Date(now))).toEqual({ from, to })
  })

  it.each([
    { user: null, rate: 25 },
    { user: { id: 1 }, rate: 25 },
    { user: { id: 1, default_mileage_rate: 0 }, rate: 25 },
    { user: { id: 1, default_mileage_rate: null }, rate: 25 },
    { user: { id: 1, default_mileage_rate: 18.5 }, rate: 18.5 },
  ])('default rate for $user: $rate', ({ user, rate }) => {
    expect(defaultRate(user as UserRecord | null)).toBe(rate)
  })

  it.each([
    { distance: 70, rate: 25, amount: 175 },
    { distance: 64.5, rate: 25, amount: 161.25 },
    { distance: 12.4, rate: 3, amount: 3.72 },
    { distance: 0.1, rate: 25, amount: 0.25 },
  ])('prices $distance km at $rate per mil as $amount', ({ distance, rate, amount }) => {
    expect(tripAmount(trip(1, { distance_km: distance, rate_per_km: rate }))).toBe(amount)
  })

  it('totals the trips, a round trip priced as entered', () => {
    expect(tripAmount({ ...uppsala, is_round_trip: true })).toBe(175)
    expect(tripAmount(boras)).toBe(193.5)
    expect(totalDistance([uppsala, boras])).toBe(134.5)
    expect(totalAmount([uppsala, boras])).toBe(368.5)
    expect(totalDistance([])).toBe(0)
    expect(totalAmount([])).toBe(0)
  })

  it.each([
    { value: 175, text: `175,00${nbsp}kr` },
    { value: 1787.5, text: `1${nbsp}787,50${nbsp}kr` },
    { value: 1234567.891, text: `1${nbsp}234${nbsp}567,89${nbsp}kr` },
    { value: 0, text: `0,00${nbsp}kr` },
  ])('writes $value as $text', ({ value, text }) => {
    expect(kronor(value)).toBe(text)
  })

  it.each([
    { value: 70, text: '70' },
    { value: 64.5, text: '64.5' },
    { value: 0.1 + 0.2, text: '0.30000000000000004' },
    { value: 12345.6, text: '12345.6' },
  ])('writes the distance $value as $text', ({ value, text }) => {
    expect(distanceText(value)).toBe(text)
  })
})

describe('Mileage list', () => {
  it('asks for the last thirty days and shows rows, amounts and totals', async () => {
    const service = stubService({ [list]: [uppsala, boras] })
    const view = await mountMileage()
    expect(service.requests()).toEqual([list])
    expect(rowTexts(view)).toHaveLength(2)
    const [first, second] = view.findAll('li')
    expect(first!.find('p').text()).toBe('Stockholm → Uppsala')
    expect(first!.findAll('.text-xs span').map((s) => s.text())).toEqual([
      '2025-03-08',
      '70 km',
      'Kundmöte',
      'Webbplats',
    ])
    expect(first!.find('.font-bold').text()).toBe(`175,00${nbsp}kr`)
    expect(second!.findAll('.text-xs span').map((s) => s.text())).toEqual(['2025-02-23', '64.5 km'])
    expect(second!.find('.font-bold').text()).toBe(`193,50${nbsp}kr`)
    expect(view.text()).toContain('Senaste 30 dagarna: 134.5 km')
    expect(view.find('.text-primary-600.font-bold').text()).toBe(`368,50${nbsp}kr`)
  })

  it('shows the empty text without a summary, and says an error occurred when a load fails', async () => {
    allowConsole('error', 'Failed to fetch mileage logs: ApiError: Server Error')
    const service = stubService({ [list]: [] })
    const view = await mountMileage()
    expect(view.text()).toContain('Inga körningar')
    expect(view.text()).not.toContain('Senaste 30 dagarna')

    service.routes[list] = failure()
    const again = await mountMileage()
    expect(again.text()).toContain('Ett fel uppstod')
    expect(again.text()).not.toContain('Inga körningar')
    expect(service.requests()).toEqual([list, list])
  })
})

describe('Mileage changes', () => {
  it('adds a trip with the defaults and the fields in order, then resets and reloads', async () => {
    const service = stubService({ [list]: [], 'POST /mileage-logs': { id: 9 } })
    const view = await mountMileage()
    await button(view, 'Lägg till körning').trigger('click')
    expect(field(view, 'input[type="date"]').value).toBe('2025-03-10')
    expect(field(view, '#trip-rate').value).toBe('18.5')
    expect(
      view
        .find('select')
        .findAll('option')
        .map((o) => o.text()),
    ).toEqual(['Projekt (valfritt)', 'Webbplats (Acme AB)', 'Intern'])
    const add = () => button(view, 'Lägg till körning')

    await fillTrip(view, ' Solna', 'Kista ', '0')
    expect(add().attributes('disabled')).toBeDefined()
    await view.find('#trip-distance').setValue('')
    expect(add().attributes('disabled')).toBeDefined()
    await view.find('#trip-distance').setValue('12,4')
    expect(add().attributes('disabled')).toBeUndefined()
    await view.find('#trip-rate').setValue('3,0')
    await choose(view.find('select'), 'Intern')
    const [roundTrip, billable] = view.findAll('input[type="checkbox"]')
    await roundTrip!.setValue(true)
    await billable!.setValue(false)
    await add().trigger('click')
    await flushPromises()

    expect(service.requests()).toEqual([list, 'POST /mileage-logs', list])
    expect(JSON.stringify(service.sent[1]!.body)).toBe(
      '{"project_id":8,"date":"2025-03-10","from_location":" Solna","to_location":"Kista ",' +
        '"distance_km":12.4,"is_round_trip":true,"is_billable":false,"rate_per_km":3}',
    )
    expect(view.find('#trip-from').exists()).toBe(false)

    // Reopened after the day turned in UTC: the reset took the new date.
    vi.setSystemTime(new Date('2025-03-10T23:30:00Z'))
    await button(view, 'Lägg till körning').trigger('click')
    expect(field(view, '#trip-from').value).toBe('')
    expect(field(view, '#trip-rate').value).toBe('18.5')
    await fillTrip(view, 'Solna', 'Kista', '5')
    await view.find('input[type="text"][placeholder="Syfte"]').setValue('Möte')
    await add().trigger('click')
    await flushPromises()
    expect(JSON.stringify(service.sent.at(-2)!.body)).toBe(
      '{"date":"2025-03-10","from_location":"Solna","to_location":"Kista","distance_km":5,' +
        '"purpose":"Möte","is_round_trip":false,"is_billable":true,"rate_per_km":18.5}',
    )
  })

  // A rate is a krona amount: no third decimal. A distance keeps its decimals.
  it.each([
    { field: '#trip-rate', text: 'abc', then: '1\u202f234,5', read: 1234.5 },
    { field: '#trip-rate', text: '18,5 kr', then: '18,50', read: 18.5 },
    { field: '#trip-rate', text: '1e400', then: '18.5', read: 18.5 },
    { field: '#trip-rate', text: '1.234', then: '1 234', read: 1234 },
    { field: '#trip-rate', text: 'Infinity', then: ' 25 ', read: 25 },
    { field: '#trip-distance', text: '1e3', then: '1.234', read: 1.234 },
    { field: '#trip-distance', text: '1e400', then: '12,345', read: 12.345 },
    { field: '#trip-distance', text: '1.234,5', then: '1 234,5', read: 1234.5 },
  ])(
    'holds the add back while $field reads $text as no number, then sends $then',
    async ({ field, text, then, read }) => {
      const service = stubService({ [list]: [], 'POST /mileage-logs': { id: 9 } })
      const view = await mountMileage()
      await button(view, 'Lägg till körning').trigger('click')
      await fillTrip(view, 'Solna', 'Kista', '5')
      await view.find(field).setValue(text)
      const add = () => button(view, 'Lägg till körning')
      expect(add().attributes('disabled')).toBeDefined()
      expect(view.find(`${field} + .not-a-number`).text()).toBe(
        'Inte ett tal – rätta det för att kunna spara',
      )
      await add().trigger('click')
      await flushPromises()
      expect(service.requests()).toEqual([list])

      await view.find(field).setValue(then)
      expect(view.find('.not-a-number').exists()).toBe(false)
      await add().trigger('click')
      await flushPromises()
      expect(service.requests()).toEqual([list, 'POST /mileage-logs', list])
      const key = field === '#trip-rate' ? 'rate_per_km' : 'distance_km'
      expect(service.sent[1]!.body).toMatchObject({ [key]: read })
    },
  )

  it.each([
    { field: '#trip-rate-1', text: '2,5,0' },
    { field: '#trip-rate-1', text: '1e400' },
    { field: '#trip-rate-1', text: '2,505' },
    { field: '#trip-distance-1', text: 'Infinity' },
  ])(
    'sends nothing from the edit while $field reads $text as no number',
    async ({ field, text }) => {
      const service = stubService({ [list]: [uppsala], 'PATCH /mileage-logs/1': uppsala })
      const view = await mountMileage()
      await view.find('li').findAll('button').at(-2)!.trigger('click')
      await view.find('#trip-distance-1').setValue('1 234,5')
      await view.find(field).setValue(text)
      expect(button(view, 'Spara').attributes('disabled')).toBeDefined()
      expect(view.findAll('li .not-a-number')).toHaveLength(1)
      expect(view.find(`${field} + .not-a-number`).exists()).toBe(true)
      await button(view, 'Spara').trigger('click')
      await flushPromises()
      expect(service.requests()).toEqual([list])

      await view.find(field).setValue('2,5')
      await button(view, 'Spara').trigger('click')
      await flushPromises()
      expect(service.requests()).toEqual([list, 'PATCH /mileage-logs/1', list])
      expect(service.sent[1]!.body).toMatchObject(
        field === '#trip-rate-1'
          ? { distance_km: 1234.5, rate_per_km: 2.5 }
          : { distance_km: 2.5, rate_per_km: 25 },
      )
    },
  )

  it('starts at 25 per mil for a user without a rate', async () => {
    useAuthStore().user = { id: 1, default_mileage_rate: 0 }
    stubService({ [list]: [] })
    const view = await mountMileage()
    await button(view, 'Lägg till körning').trigger('click')
    expect(field(view, '#trip-rate').value).toBe('25')
  })

  it('shows "Kunde inte spara" after a failed add until the next add is sent', async () => {
    allowConsole('error', 'Failed to create mileage log: ApiError: Server Error')
    const held = heldAnswer(failure())
    const service = stubService({ [list]: [], 'POST /mileage-logs': held.promise })
    const view = await mountMileage()
    await button(view, 'Lägg till körning').trigger('click')
    await fillTrip(view, 'Solna', 'Kista', '5')
    await button(view, 'Lägg till körning').trigger('click')
    expect(button(view, 'Laddar...').attributes('disabled')).toBeDefined()
    held.release()
    await flushPromises()
    expect(view.find('p.text-red-600').text()).toBe('Kunde inte spara')
    expect(field(view, '#trip-from').value).toBe('Solna')

    await button(view, 'Avbryt').trigger('click')
    await button(view, 'Lägg till körning').trigger('click')
    expect(view.find('p.text-red-600').text()).toBe('Kunde inte spara')
    expect(field(view, '#trip-from').value).toBe('')

    const slow = heldAnswer({ id: 10 })
    service.routes['POST /mileage-logs'] = slow.promise
    await fillTrip(view, 'Solna', 'Kista', '5')
    await button(view, 'Lägg till körning').trigger('click')
    expect(view.find('p.text-red-600').exists()).toBe(false)
    slow.release()
    await flushPromises()
  })

  it('edits one trip, leaving out an emptied purpose and project, and sends emptied numbers', async () => {
    const service = stubService({ [list]: [uppsala, boras], 'PATCH /mileage-logs/1': uppsala })
    const view = await mountMileage()
    const edit = (index: number) => view.findAll('li')[index]!.findAll('button').at(-2)!
    await edit(1).trigger('click')
    await edit(0).trigger('click')
    expect(view.findAll('li input[placeholder="Syfte"]')).toHaveLength(1)

    const form = view.find('li')
    expect(field(form, '#trip-distance-1').value).toBe('70')
    expect(field(form, 'input[placeholder="Syfte"]').value).toBe('Kundmöte')
    expect(
      form
        .find('select')
        .findAll('option')
        .map((o) => o.text()),
    ).toEqual(['Projekt (valfritt)', 'Webbplats', 'Intern'])
    await form.find('input[placeholder="Syfte"]').setValue('')
    await choose(form.find('select'), 'Projekt (valfritt)')
    await form.find('#trip-rate-1').setValue('')
    await form.find('#trip-to-1').setValue('Enköping')
    await button(view, 'Spara').trigger('click')
    await flushPromises()

    expect(service.requests()).toEqual([list, 'PATCH /mileage-logs/1', list])
    expect(JSON.stringify(service.sent[1]!.body)).toBe(
      '{"from_location":"Stockholm","to_location":"Enköping","distance_km":70,' +
        '"is_round_trip":false,"is_billable":true,"rate_per_km":"","date":"2025-03-08"}',
    )
    expect(view.find('li input').exists()).toBe(false)
  })

  it('sends a distance and rate that the service left empty as empty texts, never null', async () => {
    const bare = trip(3, { distance_km: null, rate_per_km: null } as unknown as MileageLogRecord)
    const service = stubService({ [list]: [bare], 'PATCH /mileage-logs/3': bare })
    const view = await mountMileage()
    expect(view.find('li .font-bold').text()).toBe(`0,00${nbsp}kr`)
    await view.find('li').findAll('button').at(-2)!.trigger('click')
    expect(field(view, '#trip-distance-3').value).toBe('')
    await button(view, 'Spara').trigger('click')
    await flushPromises()
    expect(service.sent[1]!.body).toMatchObject({ distance_km: '', rate_per_km: '' })
  })

  it('keeps the edit form with its values when the edit fails', async () => {
    allowConsole(
      'error',
      'Failed to update mileage log: ApiError: The distance km field is required.',
    )
    const service = stubService({
      [list]: [uppsala],
      'PATCH /mileage-logs/1': failure(422, 'The distance km field is required.'),
    })
    const view = await mountMileage()
    await view.find('li').findAll('button').at(-2)!.trigger('click')
    await view.find('#trip-distance-1').setValue('')
    await button(view, 'Spara').trigger('click')
    await flushPromises()
    expect(service.requests()).toEqual([list, 'PATCH /mileage-logs/1'])
    expect(service.sent[1]!.body).toMatchObject({ distance_km: '' })
    expect(field(view, '#trip-distance-1').value).toBe('')
    await button(view, 'Avbryt').trigger('click')
    expect(view.find('li p').text()).toBe('Stockholm → Uppsala')
  })

  it.each([
    { confirmed: false, answer: undefined, after: [] },
    { confirmed: true, answer: undefined, after: ['DELETE /mileage-logs/1', list] },
    { confirmed: true, answer: failure(), after: ['DELETE /mileage-logs/1'] },
  ])('deletes only after OK (OK $confirmed)', async ({ confirmed, answer, after }) => {
    if (answer) allowConsole('error', 'Failed to delete mileage log: ApiError: Server Error')
    const confirm = answerConfirm(confirmed)
    const service = stubService({ [list]: [uppsala], 'DELETE /mileage-logs/1': answer })
    const view = await mountMileage()
    await view.find('li').findAll('button').at(-1)!.trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledWith('Ta bort Stockholm - Uppsala?')
    expect(service.requests().slice(1)).toEqual(after)
  })
})
