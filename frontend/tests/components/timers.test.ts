import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Kiosk } from '../../src/lib/kiosk.svelte';
import { Shell } from '../../src/lib/shell.svelte';
import { jsonResponse, makeToken } from '../support/bridge-double';
import { installBridgeDouble } from '../support/install-double';
import { APPROVED_KIOSK } from '../support/kiosk-record';
import { storeKiosk } from '../support/shell';

beforeEach(() => vi.useFakeTimers({ now: new Date('2026-03-10T12:00:00Z') }));
afterEach(() => vi.useRealTimers());

function storeSession(expiresAtS: number) {
  localStorage.setItem('accessToken', makeToken({ exp: expiresAtS }));
  localStorage.setItem('refreshToken', 'RT');
  localStorage.setItem('mode', 'individual');
  localStorage.setItem('profileData', JSON.stringify({ branch_uuid: 'b-1', company_uuid: 'c-1' }));
}

describe('shell timers', () => {
  it('reloads the analytics every 30 s only while the dashboard is shown, and stops with the shell', async () => {
    storeSession(Date.now() / 1000 + 3600);
    const bridge = installBridgeDouble({ GetEmployeeAnalytics: () => ({ data: {} }) });
    const shell = new Shell();
    await shell.start();
    const loads = () => bridge.callsTo('GetEmployeeAnalytics').length;
    const atStart = loads();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(loads()).toBe(atStart + 1);
    shell.screen = 'profile';
    await vi.advanceTimersByTimeAsync(60_000);
    expect(loads()).toBe(atStart + 1);
    shell.screen = 'dashboard';
    shell.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(loads()).toBe(atStart + 1);
  });

  it('tries the silent refresh every 5 minutes; it acts once the token is within 10 minutes of expiry', async () => {
    storeSession(Date.now() / 1000 + 890);
    const bridge = installBridgeDouble({ CustomRequest: () => jsonResponse(200, { accessToken: 'NEW' }) });
    const shell = new Shell();
    await shell.start();
    const refreshes = () => bridge.callsTo('CustomRequest').filter(([, url]) => String(url).endsWith('/auth/token'));
    expect(refreshes()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(refreshes()).toEqual([['GET', expect.any(String), '', { Authorization: 'Bearer RT' }]]);
    expect(localStorage.getItem('accessToken')).toBe('NEW');
    shell.stop();
  });
});

describe('kiosk timers', () => {
  it('ticks the clock every second and reloads the employee list every 10 minutes until closed', async () => {
    storeKiosk(APPROVED_KIOSK);
    const bridge = installBridgeDouble({ GetEmployeeList: () => ({ data: [] }) });
    const kiosk = new Kiosk();
    await kiosk.open();
    const firstTime = kiosk.clock.time;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(kiosk.clock.time).not.toBe(firstTime);
    expect(bridge.callsTo('GetEmployeeList')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(bridge.callsTo('GetEmployeeList')).toEqual([
      ['company-1', 'branch-1'],
      ['company-1', 'branch-1'],
    ]);
    kiosk.close();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(bridge.callsTo('GetEmployeeList')).toHaveLength(2);
  });
});
