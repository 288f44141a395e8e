// The record an approved kiosk keeps in the browser storage, as the set-up stores it.
export const APPROVED_KIOSK = {
  device_uuid: 'kiosk-dev',
  device_name: 'Front Desk',
  device_code: 'AA:BB',
  employee_uuid: 'emp-k',
  branch_uuid: 'branch-1',
  branch_code: 'Ab3xY9',
  company_uuid: 'company-1',
  branch_name: 'Harbour Office',
  integration_status: 'APPROVED',
  registered_at: '2026-01-01T00:00:00.000Z',
};
