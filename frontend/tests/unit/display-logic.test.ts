import { describe, expect, it } from 'vitest';
import {
  departmentOfEmployee,
  employeeListFrom,
  nameDashboardColleague,
  nameKioskColleague,
  sortByClockIn,
} from '../../src/lib/colleagues';
import { actionLabel, formatBreak, formatDuration, kioskClock, titleCase } from '../../src/lib/format';
import { attendanceBody, postDepartment, successMessage } from '../../src/lib/attendancePost';
import { cameraSettingsUrl, cameraStateForError, kioskLocationHeader } from '../../src/lib/kiosk.svelte';
import { avatarUrl, displayUserFromClaims, displayUserFromProfile, initialsOfName } from '../../src/lib/profile';

describe('durations', () => {
  it.each([
    [3725, '1h 2m'],
    [59, '0h 0m'],
    [0, 'N/A'],
    [undefined, 'N/A'],
  ])('duration %s → %s', (s, text) => expect(formatDuration(s)).toBe(text));

  it.each([
    [59, '0m'],
    [600, '10m'],
    [0, '0m'],
    [undefined, 'N/A'],
  ])('break %s → %s', (s, text) => expect(formatBreak(s)).toBe(text));
});

describe('labels', () => {
  it.each([
    ['clock_in', 'CLOCK IN'],
    ['start_break_time', 'START BREAK TIME'],
    ['Resume', 'RESUME'],
  ])('action %s → %s', (action, label) => expect(actionLabel(action)).toBe(label));

  it.each([
    ['SENIOR developer', 'Senior Developer'],
    ['qa-lead', 'Qa-Lead'],
  ])('title case of %s', (text, expected) => expect(titleCase(text)).toBe(expected));

  it.each([
    [undefined, 'CLOCK OUT recorded successfully!'],
    ['', 'CLOCK OUT recorded successfully!'],
    ['See you tomorrow', 'See you tomorrow'],
  ])('success message for answer %j', (message, text) => expect(successMessage(message, 'clock_out')).toBe(text));

  it('the kiosk clock is 24-hour local time with an English date', () => {
    expect(kioskClock(new Date(2026, 11, 14, 21, 5, 9))).toEqual({
      time: '21:05:09',
      date: 'Monday, December 14, 2026',
    });
  });
});

describe('colleagues', () => {
  const employees = [
    { uuid: 'e1', first_name: 'Ada', last_name: 'Lovelace', designation: { name: 'LEAD engineer' }, avatar: 'a.png' },
    { uuid: 'e2', first_name: 'Bo', last_name: '', designation: 'designer' },
    { uuid: 'e3', first_name: '', last_name: '' },
  ];

  it.each([
    ['e1', { name: 'Ada Lovelace', designation: 'Lead Engineer', avatar: 'a.png', initials: 'AL' }],
    ['e2', { name: 'Bo', designation: 'Designer', avatar: '', initials: 'B' }],
    ['e3', { name: 'Unknown', designation: 'Employee', avatar: '', initials: '' }],
    ['abcdef123456', { name: 'abcdef12...', designation: 'Employee', avatar: '', initials: 'AB' }],
    [undefined, { name: 'Unknown Employee', designation: 'Employee', avatar: '', initials: '??' }],
  ])('dashboard names %s', (id, expected) => {
    expect(nameDashboardColleague(employees, id)).toEqual(expected);
  });

  it.each([
    ['abcdef123456', { name: 'Unknown Employee', designation: 'Employee', avatar: '', initials: '??' }],
    [undefined, { name: 'Unknown Employee', designation: 'Employee', avatar: '', initials: '??' }],
  ])('kiosk names unknown %s alike', (id, expected) => {
    expect(nameKioskColleague(employees, id)).toEqual(expected);
  });

  it('sorts by clock-in time, a missing time first', () => {
    const sorted = sortByClockIn([
      { employee_id: 'late', clock_in_time: '2026-03-10T08:05:00Z' },
      { employee_id: 'early', clock_in_time: '2026-03-10T07:50:00Z' },
      { employee_id: 'none' },
    ]);
    expect(sorted.map((e) => e.employee_id)).toEqual(['none', 'early', 'late']);
  });

  it.each([
    [{ uuid: 'x', department_uuid: 'd-text', department: { uuid: 'd-obj' } }, 'd-text'],
    [{ uuid: 'x', department: 'd-plain' }, 'd-plain'],
    [{ uuid: 'x', department: { uuid: 'd-uuid', id: 'd-id' } }, 'd-uuid'],
    [{ id: 'x', department: { id: 'd-id' } }, 'd-id'],
    [{ uuid: 'x', department_uuid: 5 }, ''],
    [{ uuid: 'other', department_uuid: 'd' }, ''],
  ])('department of %j', (employee, department) => {
    expect(departmentOfEmployee([employee], 'x')).toBe(department);
  });

  it.each([
    [{ data: [{ uuid: 'a' }] }, [{ uuid: 'a' }]],
    [{ data: { uuid: 'a' } }, [{ uuid: 'a' }]],
    [[{ uuid: 'b' }], [{ uuid: 'b' }]],
    [null, []],
  ])('employee list from %j', (answer, list) => {
    expect(employeeListFrom(answer)).toEqual(list);
  });
});

describe('attendance post', () => {
  it('carries no department key when none is known', () => {
    expect(JSON.parse(attendanceBody('clock_in', 'dev', 'Paris', ''))).toEqual({
      action_type: 'clock_in',
      method: 'PC',
      device_uuid: 'dev',
      location: 'Paris',
    });
    expect(JSON.parse(attendanceBody('clock_in', 'dev', 'Paris', 'dep')).department_uuid).toBe('dep');
  });

  it.each([
    [{ department_uuid: 'p1' }, { department_uuid: 'a1' }, 'p1'],
    [{ department: { uuid: 'p2' } }, {}, 'p2'],
    [{ department: { id: 'p3' } }, {}, 'p3'],
    [{}, { department: { uuid: 'a2' } }, 'a2'],
    [null, { department: { id: 'a3' } }, 'a3'],
    [null, null, ''],
  ])('department from profile %j and analytics %j', (profile, analytics, department) => {
    expect(postDepartment(profile, analytics)).toBe(department);
  });
});

describe('kiosk helpers', () => {
  it.each([
    [null, ''],
    [{ city: 'Oslo', region: '', country: 'Norway' }, 'Oslo, Norway'],
    [{ city: 'Oslo', latitude: 59.91273, longitude: 10.74609 }, 'Oslo (59.9127, 10.7461)'],
  ])('header of %j', (location, text) => expect(kioskLocationHeader(location)).toBe(text));

  it.each([
    ['NotAllowedError', 'denied'],
    ['PermissionDeniedError', 'denied'],
    ['NotFoundError', 'unavailable'],
    ['DevicesNotFoundError', 'unavailable'],
    ['NotReadableError', 'denied'],
  ])('camera error %s → %s', (name, state) => expect(cameraStateForError({ name })).toBe(state));

  it.each([
    ['MacIntel', 'x-apple.systempreferences:com.apple.preference.security?Privacy_Camera'],
    ['darwin', 'x-apple.systempreferences:com.apple.preference.security?Privacy_Camera'],
    ['Win32', 'ms-settings:privacy-webcam'],
    ['Linux x86_64', null],
  ])('camera settings on %s', (platform, url) => expect(cameraSettingsUrl(platform)).toBe(url));
});

describe('display user', () => {
  it.each([
    [{ name: 'Ada L', displayName: 'x', email: 'e' }, 'Ada L', 'Ada%20L'],
    [{ displayName: 'Disp', email: 'e' }, 'Disp', 'User'],
    [{ email: 'a@b.c' }, 'a@b.c', 'User'],
    [{}, 'User', 'User'],
  ])('from claims %j', (claims, name, avatarName) => {
    const user = displayUserFromClaims(claims);
    expect(user.name).toBe(name);
    expect(user.avatar).toBe(avatarUrl(undefined).replace('name=User', `name=${avatarName}`));
  });

  it('from a profile, keeping the previous values where the profile has none', () => {
    const previous = { name: 'Token Name', avatar: 'prev.png' };
    expect(displayUserFromProfile({ first_name: ' Ada ', last_name: 'L', avatar: 'p.png' }, previous)).toEqual({
      name: 'Ada  L',
      avatar: 'p.png',
    });
    expect(displayUserFromProfile({}, previous)).toEqual(previous);
  });
});

describe('initials of a display name', () => {
  it.each([
    ['Ada Lovelace', 'AL'],
    ['  grace  brewster hopper ', 'GB'],
    ['a@b.c', 'A'],
    ['', ''],
  ])('%j → %j', (name, initials) => expect(initialsOfName(name)).toBe(initials));
});
