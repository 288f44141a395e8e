// Registration of this PC as the signed-in employee's device.
import { core, type DeviceInfo } from './bridge';
import { StorageKey, writeJson } from './storage';
import { delay, errorMessage } from './values';

export type RegistrationState = 'registering' | 'registered' | 'failed';

export interface RegistrationOutcome {
  state: 'registered' | 'failed';
  device?: Record<string, any>;
  error?: string;
}

const MAX_RECHECKS = 4;
const RECHECK_DELAY_MS = 500;

function isMeaningful(data: unknown): boolean {
  return data !== undefined && data !== null && data !== 0;
}

/** The server lists the device when `data` is present: a non-empty list, a non-empty object, or any other value. */
export function isRegistered(data: unknown): boolean {
  if (!isMeaningful(data)) return false;
  if (Array.isArray(data)) return data.length > 0;
  if (typeof data === 'object') return Object.keys(data as object).length > 0;
  return true;
}

/** The device record inside a `data` answer: the first element of a list, else the value itself. */
export function deviceRecordOf(data: unknown): any {
  return Array.isArray(data) ? data[0] : data;
}

export function hasDeviceId(record: any): boolean {
  return !!record && typeof record === 'object' && !!(record.uuid || record.id);
}

export function registrationSucceeded(result: Record<string, any>): boolean {
  const message = result?.message;
  if (typeof message === 'string' && /success|added/i.test(message)) return true;
  if (result?.status === 200 || result?.status === 201) return true;
  return isMeaningful(result?.data);
}

export function deviceIdOf(record: Record<string, any> | null | undefined): string {
  return record?.uuid || record?.id || '';
}

export interface RegistrationDeps {
  sleep?: (ms: number) => Promise<void>;
}

async function recheckForRecord(
  record: any,
  info: DeviceInfo,
  accessToken: string,
  sleep: (ms: number) => Promise<void>,
) {
  for (let attempt = 1; attempt <= MAX_RECHECKS && !hasDeviceId(record); attempt++) {
    console.log(`🔄 Attempting to re-check device registration for UUID (attempt ${attempt})...`);
    await sleep(RECHECK_DELAY_MS);
    const check = await core.CheckDeviceRegistration(info.device_code, accessToken);
    if (isMeaningful(check?.data)) record = deviceRecordOf(check.data);
  }
  return record;
}

/** Checks, and if needed registers, this PC; stores the device record once registered. */
export async function registerThisDevice(accessToken: string, deps: RegistrationDeps = {}): Promise<RegistrationOutcome> {
  const sleep = deps.sleep ?? delay;
  try {
    const info = await core.GetDeviceInfo();
    const check = await core.CheckDeviceRegistration(info.device_code, accessToken);
    const existing = isRegistered(check?.data) ? deviceRecordOf(check.data) : undefined;
    if (hasDeviceId(existing)) return storeRegistered(existing);

    const result = await core.RegisterDevice(info, accessToken);
    if (!registrationSucceeded(result)) {
      return { state: 'failed', error: result?.error || result?.message || 'Device registration failed on server.' };
    }
    let record = isMeaningful(result.data) ? deviceRecordOf(result.data) : undefined;
    if (!hasDeviceId(record)) record = await recheckForRecord(record, info, accessToken, sleep);
    if (!record) {
      const { device_code, device_name, type, category, os } = info;
      record = { device_code, device_name, type, category, os };
    }
    return storeRegistered(record);
  } catch (e) {
    return { state: 'failed', error: errorMessage(e) || 'Device registration failed.' };
  }
}

function storeRegistered(record: Record<string, any>): RegistrationOutcome {
  writeJson(StorageKey.deviceInfo, record);
  return { state: 'registered', device: record };
}
