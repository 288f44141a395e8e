import { describe, expect, it } from 'vitest';
import { coordinatesFromLoc, locateDevice, locateKiosk, locationText, placeFromAddress } from '../../src/lib/location';
import { config } from '../../src/lib/config';
import { fail, jsonResponse } from '../support/bridge-double';
import { installBridgeDouble } from '../support/install-double';
import { fakeGeolocation } from '../support/fakes';

describe('naming a place', () => {
  it.each([
    [{ suburb: 'S', neighbourhood: 'N', city: 'C', state: 'St', country: 'X' }, { city: 'S', region: 'St', country: 'X' }],
    [{ neighbourhood: 'N', city_district: 'D' }, { city: 'N', region: '', country: '' }],
    [{ city_district: 'D', town: 'T' }, { city: 'D', region: '', country: '' }],
    [{ town: 'T', village: 'V' }, { city: 'T', region: '', country: '' }],
    [{ village: 'V', city: 'C', region: 'R' }, { city: 'V', region: 'R', country: '' }],
    [{ city: 'C' }, { city: 'C', region: '', country: '' }],
    [{}, { city: 'Device GPS', region: '', country: '' }],
    [undefined, { city: 'Device GPS', region: '', country: '' }],
  ])('%j', (address, expected) => {
    expect(placeFromAddress(address)).toEqual(expected);
  });

  it.each([
    [{ city: 'Lyon', region: 'ARA', country: 'France' }, 'Lyon, ARA, France'],
    [{ city: 'Lyon', region: '', country: 'France' }, 'Lyon, France'],
    [{ city: '', region: '', country: '' }, 'Unknown Location'],
    [null, 'Unknown Location'],
  ])('text form of %j', (location, expected) => {
    expect(locationText(location)).toBe(expected);
  });

  it.each([
    ['48.85,2.35', { latitude: 48.85, longitude: 2.35 }],
    ['0,2.35', null],
    ['48.85, 0', null],
    ['garbage', null],
    [undefined, null],
  ])('coordinates of %j', (loc, expected) => {
    expect(coordinatesFromLoc(loc)).toEqual(expected);
  });
});

describe('device location', () => {
  it('names a GPS position by reverse geocoding', async () => {
    const bridge = installBridgeDouble({
      CustomRequest: () => jsonResponse(200, { address: { town: 'Annecy', state: 'ARA', country: 'France' } }),
    });
    const outcome = await locateDevice({ geolocation: fakeGeolocation({ latitude: 45.9, longitude: 6.12 }) });
    expect(outcome).toEqual({
      permission: 'granted',
      location: {
        latitude: 45.9,
        longitude: 6.12,
        loc: '45.9,6.12',
        city: 'Annecy',
        region: 'ARA',
        country: 'France',
        ip: 'Local Location Service',
      },
    });
    expect(bridge.callsTo('CustomRequest')).toEqual([
      [
        'GET',
        `${config.REVERSE_GEOCODE_ORIGIN}/reverse?lat=45.9&lon=6.12&format=json&accept-language=en`,
        '',
        { 'User-Agent': 'QuorvaneDesktop/1.0' },
      ],
    ]);
  });

  it('keeps "Device GPS" when reverse geocoding fails', async () => {
    installBridgeDouble({ CustomRequest: () => fail('no route') });
    const { location } = await locateDevice({ geolocation: fakeGeolocation({ latitude: 1, longitude: 2 }) });
    expect(location).toMatchObject({ city: 'Device GPS', region: '', country: '' });
  });

  it('treats latitude 0 as no position: IP fallback, no error report', async () => {
    const bridge = installBridgeDouble({ GetLocation: () => ({ loc: '50.1,8.6', city: 'Frankfurt' }) });
    const outcome = await locateDevice({ geolocation: fakeGeolocation({ latitude: 0, longitude: 8 }) });
    expect(outcome).toEqual({
      permission: 'granted',
      location: { loc: '50.1,8.6', city: 'Frankfurt', latitude: 50.1, longitude: 8.6 },
    });
    expect(bridge.callsTo('LogError')).toEqual([]);
  });

  it.each([
    ['no IP location', () => null],
    ['a zero coordinate', () => ({ loc: '0,8.6' })],
    ['a failing lookup', () => fail('ip lookup failed')],
  ])('a refused position with %s is denied and reported', async (_n, getLocation) => {
    const bridge = installBridgeDouble({ GetLocation: getLocation });
    const outcome = await locateDevice({ geolocation: fakeGeolocation({ code: 1, message: 'User denied Geolocation' }) });
    expect(outcome).toEqual({ location: null, permission: 'denied' });
    expect(bridge.callsTo('LogError')).toEqual([['[GEOLOCATION ERROR] Code: 1, Message: User denied Geolocation']]);
  });

  it('the kiosk reports its failures with its own tag and takes the IP place as it comes', async () => {
    const bridge = installBridgeDouble({ GetLocation: () => ({ loc: '0,0', city: 'Oslo', region: '', country: 'NO' }) });
    const location = await locateKiosk({ geolocation: fakeGeolocation({ code: 3, message: 'Timeout expired' }) });
    expect(location).toEqual({ city: 'Oslo', region: '', country: 'NO' });
    expect(bridge.callsTo('LogError')).toEqual([
      ['[GEOLOCATION ERROR] (Common Mode) Code: 3, Message: Timeout expired'],
    ]);
  });
});
