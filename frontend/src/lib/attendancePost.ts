// Recording a chosen attendance action: the individual post through the request proxy, and the kiosk post.
import { core } from './bridge';
import { departmentOfEmployee } from './colleagues';
import { apiBaseURL } from './config';
import { actionLabel } from './format';
import { locationText, type DeviceLocation } from './location';
import { departmentUUID } from './profile';

export function attendanceUrl(base = apiBaseURL()): string {
  return `${base}/at-dev/api/v5/attendance`;
}

export function attendanceBody(action: string, deviceUuid: string, location: string, department: string): string {
  const body: Record<string, string> = { action_type: action, method: 'PC', device_uuid: deviceUuid, location };
  if (department) body.department_uuid = department;
  return JSON.stringify(body);
}

export function successMessage(answerMessage: unknown, action: string): string {
  return typeof answerMessage === 'string' && answerMessage ? answerMessage : `${actionLabel(action)} recorded successfully!`;
}

/** The department of the post: the profile's, else the analytics'. */
export function postDepartment(profile: Record<string, any> | null, analytics: Record<string, any> | null): string {
  return departmentUUID(profile) || departmentUUID(analytics);
}

export interface IndividualPost {
  action: string;
  accessToken: string;
  deviceUuid: string;
  location: DeviceLocation;
  department: string;
}

/** Posts the action; resolves with the success message, rejects with the reason the server gave. */
export async function postIndividualAttendance(post: IndividualPost): Promise<string> {
  const response = await core.CustomRequest(
    'POST',
    attendanceUrl(),
    attendanceBody(post.action, post.deviceUuid, locationText(post.location), post.department),
    { Authorization: `Bearer ${post.accessToken}`, 'Content-Type': 'application/json' },
  );
  if (!response.ok) {
    throw new Error(response.data?.message || response.text || `API request failed: ${response.status}`);
  }
  return successMessage(response.data?.message, post.action);
}

export interface KioskPost {
  action: string;
  record: Record<string, any> | null;
  location: DeviceLocation | null;
  employee: Record<string, any> | null;
  employees: Record<string, any>[];
}

/** How a post ended: the success message, or the alert that tells why it failed. */
export type PostOutcome = { ok: true; message: string } | { ok: false; alert: string };

/** The answer to a post whose person has left the screen goes to the console, never to whoever is there now. */
export function reportLateOutcome(person: string | undefined, action: string, outcome: PostOutcome): void {
  const what = `[ATTENDANCE] ${actionLabel(action)} for ${person || 'an unknown employee'} answered after they left:`;
  if (outcome.ok) console.log(what, outcome.message);
  else console.error(what, outcome.alert);
}

/** The kiosk's post through the core; the checks come first so nothing is sent without an employee and a device. */
export async function postKioskAttendance(post: KioskPost): Promise<PostOutcome> {
  const deviceUuid = post.record?.device_uuid || post.record?.uuid;
  if (!deviceUuid) return { ok: false, alert: 'Device not registered. Please restart the application.' };
  const employeeUuid = post.employee?.uuid;
  if (!employeeUuid) return { ok: false, alert: 'Employee data not available. Please try again.' };
  const companyUuid = post.record?.company_uuid;
  if (!companyUuid) return { ok: false, alert: 'Company data not available. Please restart the application.' };
  try {
    const answer = await core.PostCommonAttendance(
      employeeUuid,
      deviceUuid,
      companyUuid,
      post.action,
      locationText(post.location),
      departmentOfEmployee(post.employees, employeeUuid),
    );
    return { ok: true, message: successMessage(answer?.message, post.action) };
  } catch (e: any) {
    return { ok: false, alert: `Failed to record attendance: ${e?.message || 'Unknown error'}` };
  }
}

/** The actions the server offers: `data.available_actions` when it is a list. */
export function availableActionsFrom(result: any): string[] {
  const list = result?.data?.available_actions;
  return Array.isArray(list) ? list.filter((a): a is string => typeof a === 'string') : [];
}
