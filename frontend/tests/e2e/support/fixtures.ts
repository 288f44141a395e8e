// The data the browser tests serve: a branch's people, a signed-in session, an approved kiosk, and a recognition
// endpoint answered on the machine.
import type { Route } from 'playwright-core';
import { APPROVED_KIOSK } from '../../support/kiosk-record';
import { jpegSize, multipartParts } from './jpeg';

const today = new Date();
const at = (h: number, m: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate(), h, m).toISOString();

export const EMPLOYEES = [
  { uuid: 'emp-1', first_name: 'Ada', last_name: 'Lovelace', designation: { name: 'senior ENGINEER' }, department_uuid: 'dep-1' },
  { uuid: 'emp-2', first_name: 'Alan', last_name: 'Turing', designation: 'researcher' },
  { uuid: 'emp-3', first_name: 'Grace', last_name: 'Hopper', designation: { name: 'Architect' } },
];

export const ANALYTICS = {
  data: {
    today_summary: {
      attendance: {
        current_status: 'Working',
        clock_in: at(8, 57),
        clock_in_status: 'On Time',
        duration: 3725,
        break: 900,
        day_identifier: 'DAY-2026-12-15',
      },
    },
    also_working: [
      { employee_id: 'emp-2', current_status: 'Working', clock_in_time: at(8, 5) },
      { employee_id: 'emp-3', current_status: 'On Break', clock_in_time: at(9, 20) },
      { employee_id: '9f3e2c1a-unknown', current_status: 'Working', clock_in_time: at(9, 41) },
    ],
  },
};

export const SESSION = {
  accessToken: 'x.eyJuYW1lIjoiQWRhIExvdmVsYWNlIiwiZXhwIjo0MDAwMDAwMDAwfQ.y',
  refreshToken: 'RT',
  mode: 'individual',
  deviceInfo: JSON.stringify({ uuid: 'dev-1' }),
  profileData: JSON.stringify({ ...EMPLOYEES[0], branch_uuid: 'branch-1', company_uuid: 'company-1' }),
};

export const OSLO = { loc: '59.9127,10.7461', city: 'Oslo', region: 'Oslo', country: 'Norway' };

export interface RecognitionRequest {
  headers: Record<string, string>;
  fields: string[];
  values: Record<string, string>;
  filename?: string;
  image: { width: number; height: number };
}

/** Answers the recognition endpoint locally and records what the page sent. */
export function recognitionRoute(userId: string, sent: RecognitionRequest[]) {
  return async (route: Route) => {
    const request = route.request();
    const parts = multipartParts(request.postDataBuffer()!, request.headers()['content-type']);
    const file = parts.find((p) => p.name === 'file')!;
    sent.push({
      headers: request.headers(),
      fields: parts.map((p) => p.name),
      values: Object.fromEntries(parts.filter((p) => p !== file).map((p) => [p.name, p.data.toString()])),
      filename: file.filename,
      image: jpegSize(file.data),
    });
    await route.fulfill({
      status: 200,
      headers: { 'Access-Control-Allow-Origin': '*' },
      contentType: 'application/json',
      body: JSON.stringify({ status: 'success', message: 'Face matched', data: { user_id: userId, confidence: 97.3 } }),
    });
  };
}

export const KIOSK = { commonModeDevice: JSON.stringify(APPROVED_KIOSK) };

export const kioskHandlers = {
  GetLocation: () => OSLO,
  GetEmployeeList: () => ({ data: EMPLOYEES }),
  GetAlsoWorking: () => ({
    data: [
      { employee_id: 'emp-3', current_status: 'Active', clock_in_time: at(9, 20) },
      { employee_id: 'emp-2', current_status: 'Active', clock_in_time: at(8, 5), clock_out_time: at(12, 30) },
      { employee_id: 'emp-9', current_status: 'Break' },
    ],
  }),
};

/** The kiosk's servers offering "clock_in" to whoever is recognised, with `post` answering the attendance post. */
export function kioskOfferingClockIn(post: () => unknown) {
  return {
    ...kioskHandlers,
    GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
    PostCommonAttendance: post,
  };
}

/** The three sign-in servers behind the request proxy, signing in with `accessToken` as `profile`. */
export function signInServers(accessToken: string, profile: Record<string, unknown>) {
  return (_method: string, url: string) => {
    if (url.endsWith('/sign-in/email')) return { ok: true, status: 200, data: { token: 'SIGNIN' } };
    if (url.endsWith('/auth/token')) return { ok: true, status: 200, data: { accessToken } };
    if (url.includes('/employee/profile')) return { ok: true, status: 200, data: { success: true, data: profile } };
    return { ok: false, status: 404, text: 'not here' };
  };
}
