// Browser-storage keys of the front end, and the few ways they are read and written.

export const StorageKey = {
  accessToken: 'accessToken',
  refreshToken: 'refreshToken',
  mode: 'mode',
  profileData: 'profileData',
  deviceInfo: 'deviceInfo',
  cameraPermission: 'cameraPermission',
  screenshotHasSynced: 'screenshot_has_synced',
  commonModeDevice: 'commonModeDevice',
  commonModeEmployeeList: 'commonModeEmployeeList',
  livenessDate: 'liveness_date',
  livenessCount: 'liveness_count',
} as const;

export type StorageKeyName = (typeof StorageKey)[keyof typeof StorageKey];

/** What logout forgets; the kiosk record, its employee list and the liveness counter survive it. */
export const LOGOUT_KEYS: readonly StorageKeyName[] = [
  StorageKey.accessToken,
  StorageKey.refreshToken,
  StorageKey.mode,
  StorageKey.profileData,
  StorageKey.deviceInfo,
  StorageKey.cameraPermission,
  StorageKey.screenshotHasSynced,
];

export const INDIVIDUAL_MODE = 'individual';

export function readText(key: StorageKeyName): string | null {
  return localStorage.getItem(key);
}

export function writeText(key: StorageKeyName, value: string): void {
  localStorage.setItem(key, value);
}

export function remove(key: StorageKeyName): void {
  localStorage.removeItem(key);
}

export function writeJson(key: StorageKeyName, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

/** Parsed JSON, or null when the key is absent or unreadable. */
export function readJson<T = any>(key: StorageKeyName): T | null {
  const text = localStorage.getItem(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

export function clearSignIn(): void {
  for (const key of LOGOUT_KEYS) localStorage.removeItem(key);
}
