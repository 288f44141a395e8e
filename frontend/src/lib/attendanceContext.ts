// The front end decides what the core monitors: it derives the day and status from the analytics and hands them over.
import { firstPresent } from './values';

const DAY_IDENTIFIER_PATHS = [
  'active_attendance.day_identifier',
  'active_attendance.id',
  'today_summary.attendance.day_identifier',
  'today_summary.attendance.id',
  'attendance.day_identifier',
  'attendance.id',
  'day_identifier',
];

const STATUS_PATHS = [
  'today_summary.attendance.current_status',
  'active_attendance.current_status',
  'attendance.current_status',
  'current_status',
];

const MONITORED_STATUSES = ['Working', 'Active'];

export interface ContextInputs {
  analytics: Record<string, any> | null;
  accessToken: string;
  refreshToken: string;
  deviceUuid: string;
  /** Whether the core has reported a completed sync since sign-in. */
  hasSynced: boolean;
  screenshotStatus: string;
}

/** What to hand the core, and what the footer shows. A null status call means "leave the core untouched". */
export interface ContextDecision {
  attendanceStatus: [status: string, dayIdentifier: string] | null;
  attendanceContext: [accessToken: string, deviceUuid: string, dayIdentifier: string, refreshToken: string] | null;
  screenshotStatus: string;
  warning?: string;
}

const CLEARED: ContextDecision['attendanceContext'] = ['', '', '', ''];

export function dayIdentifierOf(analytics: Record<string, any> | null): string {
  const found = firstPresent(analytics, DAY_IDENTIFIER_PATHS);
  return found === undefined ? '' : String(found);
}

export function attendanceStatusOf(analytics: Record<string, any> | null): string {
  return firstPresent(analytics, STATUS_PATHS) ?? '';
}

/** Screenshot status once monitoring is allowed: a failure stays visible until the next capture says otherwise. */
export function enabledScreenshotStatus(current: string, hasSynced: boolean): string {
  if (current === 'Failed') return current;
  return hasSynced ? 'Active' : 'Enabled';
}

export function decideAttendanceContext(input: ContextInputs): ContextDecision {
  const day = dayIdentifierOf(input.analytics);
  const status = attendanceStatusOf(input.analytics);
  if (status && !MONITORED_STATUSES.includes(status)) {
    return { attendanceStatus: [status, ''], attendanceContext: CLEARED, screenshotStatus: `Disabled (${status})` };
  }
  if (!day) {
    return { attendanceStatus: [status || 'Inactive', ''], attendanceContext: CLEARED, screenshotStatus: 'Disabled' };
  }
  if (!input.deviceUuid) {
    return {
      attendanceStatus: null,
      attendanceContext: null,
      screenshotStatus: input.screenshotStatus,
      warning: '⚠️ No device UUID found - cannot sync attendance context',
    };
  }
  return {
    attendanceStatus: [status || 'Working', day],
    attendanceContext: [input.accessToken, input.deviceUuid, day, input.refreshToken],
    screenshotStatus: enabledScreenshotStatus(input.screenshotStatus, input.hasSynced),
  };
}
