import { describe, expect, it } from 'vitest';
import { decideAttendanceContext, type ContextInputs } from '../../src/lib/attendanceContext';

const base: ContextInputs = {
  analytics: null,
  accessToken: 'AT',
  refreshToken: 'RT',
  deviceUuid: 'dev-1',
  hasSynced: false,
  screenshotStatus: 'Disabled',
};

const CLEARED = ['', '', '', ''];

describe('attendance-context decisions', () => {
  it.each([
    {
      name: 'a non-monitored status clears the context and shows it',
      analytics: { today_summary: { attendance: { current_status: 'On Break', day_identifier: 'D1' } } },
      status: ['On Break', ''],
      context: CLEARED,
      footer: 'Disabled (On Break)',
    },
    {
      name: 'a status outside today_summary counts too',
      analytics: { active_attendance: { current_status: 'Clocked Out', id: 7 } },
      status: ['Clocked Out', ''],
      context: CLEARED,
      footer: 'Disabled (Clocked Out)',
    },
    {
      name: 'no day identifier and no status sends "Inactive"',
      analytics: { today_summary: {} },
      status: ['Inactive', ''],
      context: CLEARED,
      footer: 'Disabled',
    },
    {
      name: 'a working status without a day identifier is sent but monitoring stays off',
      analytics: { current_status: 'Working' },
      status: ['Working', ''],
      context: CLEARED,
      footer: 'Disabled',
    },
    {
      name: 'active_attendance.id stands in for a missing day identifier',
      analytics: { active_attendance: { id: 'att-77' }, today_summary: { attendance: { day_identifier: 'LATER' } } },
      status: ['Working', 'att-77'],
      context: ['AT', 'dev-1', 'att-77', 'RT'],
      footer: 'Enabled',
    },
    {
      name: 'active_attendance.day_identifier wins over every other source',
      analytics: {
        active_attendance: { day_identifier: 'A', id: 'B' },
        attendance: { day_identifier: 'C' },
        day_identifier: 'E',
        today_summary: { attendance: { current_status: 'Active', day_identifier: 'D' } },
      },
      status: ['Active', 'A'],
      context: ['AT', 'dev-1', 'A', 'RT'],
      footer: 'Enabled',
    },
    {
      name: 'the status of today_summary wins over the other status sources',
      analytics: { today_summary: { attendance: { current_status: 'Working' } }, current_status: 'Absent', day_identifier: 'Z' },
      status: ['Working', 'Z'],
      context: ['AT', 'dev-1', 'Z', 'RT'],
      footer: 'Enabled',
    },
    {
      name: 'the nested attendance and top-level fallbacks are read in order',
      analytics: { attendance: { id: 12 }, day_identifier: 'TOP' },
      status: ['Working', '12'],
      context: ['AT', 'dev-1', '12', 'RT'],
      footer: 'Enabled',
    },
  ])('$name', ({ analytics, status, context, footer }) => {
    const decision = decideAttendanceContext({ ...base, analytics });
    expect(decision.attendanceStatus).toEqual(status);
    expect(decision.attendanceContext).toEqual(context);
    expect(decision.screenshotStatus).toBe(footer);
  });

  it('without a device UUID it warns and leaves the core untouched', () => {
    const decision = decideAttendanceContext({ ...base, deviceUuid: '', analytics: { day_identifier: 'D' } });
    expect(decision).toEqual({
      attendanceStatus: null,
      attendanceContext: null,
      screenshotStatus: 'Disabled',
      warning: '⚠️ No device UUID found - cannot sync attendance context',
    });
  });

  it('a stopped status still clears the core even without a device', () => {
    const decision = decideAttendanceContext({ ...base, deviceUuid: '', analytics: { current_status: 'Absent' } });
    expect(decision.attendanceContext).toEqual(CLEARED);
  });

  it.each([
    [false, 'Disabled', 'Enabled'],
    [true, 'Enabled', 'Active'],
    [true, 'Failed', 'Failed'],
    [false, 'Failed', 'Failed'],
  ])('monitoring footer: synced %s, was %s → %s', (hasSynced, screenshotStatus, footer) => {
    const decision = decideAttendanceContext({ ...base, hasSynced, screenshotStatus, analytics: { day_identifier: 'D' } });
    expect(decision.screenshotStatus).toBe(footer);
  });

  it('sends an empty refresh token when none is stored', () => {
    const decision = decideAttendanceContext({ ...base, refreshToken: '', analytics: { day_identifier: 'D' } });
    expect(decision.attendanceContext).toEqual(['AT', 'dev-1', 'D', '']);
  });
});
