// Kiosk set-up: the branch code, the branch's details and the kiosk device record.
import { core } from './bridge';
import { StorageKey, readJson, readText, writeJson } from './storage';
import { firstPresent } from './values';

export const BRANCH_CODE_ERROR = 'Branch code must be exactly 6 characters (letters and numbers)';

export function isValidBranchCode(code: string): boolean {
  return /^[A-Za-z0-9]{6}$/.test(code);
}

/** Whether the branch asks for the Rekognition check: anything but an explicit false does. */
export function livenessEnabledFor(details: Record<string, any> | null | undefined): boolean {
  return details?.data?.is_face_liveness_check_enabled !== false;
}

export interface KioskRecord {
  device_uuid: string;
  device_name: string;
  device_code: string;
  employee_uuid: string;
  branch_uuid: string;
  branch_code: string;
  company_uuid: string;
  branch_name: string;
  integration_status: 'APPROVED';
  registered_at: string;
}

export type StoredKiosk =
  | { kind: 'none' }
  | { kind: 'unreadable' }
  | { kind: 'record'; record: Record<string, any> };

export function readKioskRecord(): StoredKiosk {
  if (readText(StorageKey.commonModeDevice) === null) return { kind: 'none' };
  const record = readJson(StorageKey.commonModeDevice);
  if (!record || typeof record !== 'object') return { kind: 'unreadable' };
  return { kind: 'record', record };
}

export function isApprovedKiosk(stored: StoredKiosk): stored is { kind: 'record'; record: Record<string, any> } {
  return stored.kind === 'record' && stored.record.integration_status === 'APPROVED';
}

export function hasApprovedKioskRecord(): boolean {
  return isApprovedKiosk(readKioskRecord());
}

export type CommonRegistration =
  | { status: 'approved'; record: KioskRecord }
  | { status: 'rejected' }
  | { status: 'pending'; response: Record<string, any> };

export const REJECTED_TEXT = 'Device registration request has been rejected. Please contact your administrator.';

/** Registers this PC as a kiosk of the verified branch; an approved answer is stored as the kiosk record. */
export async function registerKiosk(details: Record<string, any>, now: () => Date = () => new Date()): Promise<CommonRegistration> {
  const info = await core.GetDeviceInfo();
  const data = details?.data ?? {};
  const branchUuid = firstPresent(data, ['uuid', 'branch_uuid']);
  const companyUuid = firstPresent(data, ['company_uuid', 'company.uuid']);
  const branchName = firstPresent(data, ['name', 'branch_name']) ?? 'Unknown Branch';
  if (!branchUuid || !companyUuid) throw new Error('Branch UUID or Company UUID not found in branch details');

  const response = await core.RegisterCommonDevice(branchName, info.device_code, branchUuid, companyUuid, info.os);
  const status = firstPresent(response, ['data.integration_status', 'integration_status']);
  if (status === 'APPROVED') {
    const record: KioskRecord = {
      device_uuid: firstPresent(response, ['data.uuid', 'device_uuid']),
      device_name: firstPresent(response, ['data.device_name', 'device_name']),
      device_code: info.device_code,
      employee_uuid: firstPresent(response, ['data.employee_uuid', 'employee_uuid']),
      branch_uuid: branchUuid,
      branch_code: data.code || '',
      company_uuid: companyUuid,
      branch_name: branchName,
      integration_status: 'APPROVED',
      registered_at: now().toISOString(),
    };
    writeJson(StorageKey.commonModeDevice, record);
    return { status: 'approved', record };
  }
  if (status === 'REJECTED') return { status: 'rejected' };
  return { status: 'pending', response };
}
