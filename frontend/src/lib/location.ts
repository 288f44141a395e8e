// The device's position: the web view's geolocation named by reverse geocoding, else the core's IP lookup.
import { core, reportError } from './bridge';
import { config } from './config';
import { firstPresent } from './values';

export interface DeviceLocation {
  latitude?: number;
  longitude?: number;
  loc?: string;
  city?: string;
  region?: string;
  country?: string;
  ip?: string;
}

export type LocationPermission = 'granted' | 'denied';

/** Told to the user when an attendance step needs a position and none could be found. */
export const LOCATION_REQUIRED = 'Location is required for attendance. Please enable location services.';

export interface LocationOutcome {
  location: DeviceLocation | null;
  permission: LocationPermission;
}

const POSITION_OPTIONS: PositionOptions = { enableHighAccuracy: false, timeout: 15_000, maximumAge: 300_000 };

export function currentPosition(geolocation: Geolocation | undefined = navigator.geolocation): Promise<GeolocationPosition> {
  return new Promise((resolve, reject) => {
    if (!geolocation) {
      reject(new Error('Geolocation is not supported by this browser.'));
      return;
    }
    geolocation.getCurrentPosition(resolve, reject, POSITION_OPTIONS);
  });
}

/** Names a place from a reverse-geocoding address. */
export function placeFromAddress(address: Record<string, any> | undefined): Pick<DeviceLocation, 'city' | 'region' | 'country'> {
  return {
    city: firstPresent(address, ['suburb', 'neighbourhood', 'city_district', 'town', 'village', 'city']) ?? 'Device GPS',
    region: firstPresent(address, ['state', 'region']) ?? '',
    country: firstPresent(address, ['country']) ?? '',
  };
}

export function reverseGeocodeUrl(latitude: number, longitude: number, origin = config.REVERSE_GEOCODE_ORIGIN): string {
  return `${origin}/reverse?lat=${latitude}&lon=${longitude}&format=json&accept-language=en`;
}

async function nameGpsPosition(latitude: number, longitude: number): Promise<DeviceLocation> {
  let place = placeFromAddress(undefined);
  try {
    const response = await core.CustomRequest('GET', reverseGeocodeUrl(latitude, longitude), '', {
      'User-Agent': 'QuorvaneDesktop/1.0',
    });
    if (response.ok) place = placeFromAddress(response.data?.address);
  } catch (e) {
    console.warn('[FRONTEND] Reverse geocoding failed:', e);
  }
  return { latitude, longitude, loc: `${latitude},${longitude}`, ...place, ip: 'Local Location Service' };
}

/** Both parts of a "lat,lon" text, when both are non-zero numbers. */
export function coordinatesFromLoc(loc: unknown): { latitude: number; longitude: number } | null {
  if (typeof loc !== 'string') return null;
  const [latitude, longitude] = loc.split(',').map((part) => Number(part.trim()));
  if (!Number.isFinite(latitude) || !Number.isFinite(longitude) || latitude === 0 || longitude === 0) return null;
  return { latitude, longitude };
}

function geolocationReport(error: any, tag: string): string {
  return `[GEOLOCATION ERROR] ${tag}Code: ${error?.code ?? 'UNKNOWN'}, Message: ${error?.message ?? ''}`;
}

export interface LocateOptions {
  geolocation?: Geolocation;
}

/** Device location of the signed-in shell; never fails, it yields a location or none. */
export async function locateDevice({ geolocation }: LocateOptions = {}): Promise<LocationOutcome> {
  try {
    const { coords } = await currentPosition(geolocation ?? navigator.geolocation);
    if (coords.latitude !== 0 && coords.longitude !== 0) {
      return { location: await nameGpsPosition(coords.latitude, coords.longitude), permission: 'granted' };
    }
  } catch (error) {
    reportError(geolocationReport(error, ''));
  }
  try {
    const result = await core.GetLocation();
    const coordinates = coordinatesFromLoc(result?.loc);
    if (result && coordinates) return { location: { ...result, ...coordinates }, permission: 'granted' };
  } catch (e) {
    console.warn('[FRONTEND] GetLocation failed:', e);
  }
  return { location: null, permission: 'denied' };
}

/** The kiosk's own look-up: no permission record, a tagged report, and the IP fallback taken as it comes. */
export async function locateKiosk({ geolocation }: LocateOptions = {}): Promise<DeviceLocation | null> {
  try {
    const { coords } = await currentPosition(geolocation ?? navigator.geolocation);
    if (coords.latitude !== 0 && coords.longitude !== 0) return await nameGpsPosition(coords.latitude, coords.longitude);
  } catch (error) {
    reportError(geolocationReport(error, '(Common Mode) '));
  }
  try {
    const result = await core.GetLocation();
    return result ? { city: result.city, region: result.region, country: result.country } : null;
  } catch (e) {
    console.warn('[FRONTEND] GetLocation failed:', e);
    return null;
  }
}

/** The text sent with attendance posts. */
export function locationText(location: DeviceLocation | null | undefined): string {
  const parts = [location?.city, location?.region, location?.country].filter((p): p is string => !!p);
  return parts.length ? parts.join(', ') : 'Unknown Location';
}
