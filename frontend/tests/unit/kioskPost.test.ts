import { describe, expect, it } from 'vitest';
import { postKioskAttendance, type KioskPost } from '../../src/lib/attendancePost';
import { fail } from '../support/bridge-double';
import { installBridgeDouble } from '../support/install-double';

const post: KioskPost = {
  action: 'clock_in',
  record: { device_uuid: 'kiosk-dev', company_uuid: 'company-1' },
  location: { city: 'Oslo', region: '', country: 'Norway' },
  employee: { uuid: 'e1' },
  employees: [{ uuid: 'e1', department: { id: 'dep-9' } }],
};

describe('kiosk attendance post', () => {
  it.each([
    ['no device', { record: { company_uuid: 'company-1' } }, 'Device not registered. Please restart the application.'],
    ['no employee', { employee: null }, 'Employee data not available. Please try again.'],
    ['no company', { record: { device_uuid: 'kiosk-dev' } }, 'Company data not available. Please restart the application.'],
  ])('%s alerts and posts nothing', async (_n, change, alert) => {
    const bridge = installBridgeDouble();
    expect(await postKioskAttendance({ ...post, ...change })).toEqual({ ok: false, alert });
    expect(bridge.callsTo('PostCommonAttendance')).toEqual([]);
  });

  it.each([
    ['a full place', post.location, 'Oslo, Norway'],
    ['an empty place', { city: '', region: '', country: '' }, 'Unknown Location'],
    ['no place at all', null, 'Unknown Location'],
  ])('posts %s as %j', async (_n, location, text) => {
    const bridge = installBridgeDouble({ PostCommonAttendance: () => ({}) });
    expect(await postKioskAttendance({ ...post, location })).toEqual({ ok: true, message: 'CLOCK IN recorded successfully!' });
    expect(bridge.callsTo('PostCommonAttendance')).toEqual([['e1', 'kiosk-dev', 'company-1', 'clock_in', text, 'dep-9']]);
  });

  it('falls back to the record uuid as the device', async () => {
    const bridge = installBridgeDouble({ PostCommonAttendance: () => ({ message: 'Hi' }) });
    expect(await postKioskAttendance({ ...post, record: { uuid: 'legacy', company_uuid: 'c' } })).toEqual({ ok: true, message: 'Hi' });
    expect(bridge.callsTo('PostCommonAttendance')[0][1]).toBe('legacy');
  });

  it.each([
    ['the core text', () => fail('attendance already recorded'), 'Failed to record attendance: attendance already recorded'],
    ['a fallback for an empty text', () => fail(''), 'Failed to record attendance: Unknown error'],
  ])('a failing post alerts with %s', async (_n, answer, alert) => {
    installBridgeDouble({ PostCommonAttendance: answer });
    expect(await postKioskAttendance(post)).toEqual({ ok: false, alert });
  });
});
