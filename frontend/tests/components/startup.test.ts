import { describe, expect, it, vi } from 'vitest';
import { makeToken } from '../support/bridge-double';
import { APPROVED_KIOSK } from '../support/kiosk-record';
import { startApp, storeKiosk } from '../support/shell';

function storeSignIn() {
  localStorage.setItem('accessToken', makeToken({ name: 'Ada Lovelace', exp: 4_000_000_000 }));
  localStorage.setItem('refreshToken', 'RT');
  localStorage.setItem('mode', 'individual');
}

describe('start-up routes', () => {
  it('shows the welcome screen without a session or kiosk record', async () => {
    const { screen, bridge } = await startApp();
    expect(screen.getByRole('heading', { name: 'Welcome to Quorvane' })).toBeInTheDocument();
    expect(screen.getByText('Choose your operation mode to continue')).toBeInTheDocument();
    expect(bridge.callsTo('SetAPIBaseURL')).toEqual([['https://api.quorvane.com']]);
    expect(bridge.callsTo('SetCommonMode')).toEqual([]);
  });

  it('an approved kiosk record wins over a stored sign-in', async () => {
    storeSignIn();
    storeKiosk(APPROVED_KIOSK);
    const { screen, bridge } = await startApp({ GetBranchDetails: () => ({ data: { is_face_liveness_check_enabled: false } }) });
    expect(await screen.findByRole('heading', { name: 'Harbour Office' })).toBeInTheDocument();
    expect(bridge.callsTo('SetCommonMode')).toEqual([[true]]);
    expect(bridge.callsTo('SetProfileUUIDs')[0]).toEqual(['company-1', 'branch-1', '']);
    await vi.waitFor(() => expect(bridge.callsTo('GetBranchDetails')).toEqual([['Ab3xY9']]));
    expect(bridge.callsTo('GetEmployeeAnalytics')).toEqual([]);
  });

  it('an unapproved kiosk record is ignored and the stored sign-in opens the dashboard', async () => {
    storeSignIn();
    storeKiosk({ ...APPROVED_KIOSK, integration_status: 'PENDING' });
    const { screen, bridge } = await startApp();
    expect(await screen.findByText('Hello Ada Lovelace')).toBeInTheDocument();
    expect(bridge.callsTo('SetCommonMode')).toEqual([[false]]);
    expect(localStorage.getItem('commonModeDevice')).not.toBeNull();
  });

  it('an unreadable kiosk record is removed', async () => {
    localStorage.setItem('commonModeDevice', '{not json');
    const { screen } = await startApp();
    await vi.waitFor(() => expect(localStorage.getItem('commonModeDevice')).toBeNull());
    expect(screen.getByRole('heading', { name: 'Welcome to Quorvane' })).toBeInTheDocument();
  });

  it('a refresh answered 401 clears the stored sign-in and shows the welcome screen', async () => {
    storeSignIn();
    localStorage.setItem('accessToken', makeToken({ exp: Math.floor(Date.now() / 1000) + 30 }));
    localStorage.setItem('liveness_count', '3');
    const { screen, bridge } = await startApp({ CustomRequest: () => ({ ok: false, status: 401, text: 'expired' }) });
    await vi.waitFor(() => expect(localStorage.getItem('accessToken')).toBeNull());
    for (const key of ['refreshToken', 'mode', 'profileData', 'deviceInfo', 'cameraPermission', 'screenshot_has_synced']) {
      expect(localStorage.getItem(key)).toBeNull();
    }
    expect(localStorage.getItem('liveness_count')).toBe('3');
    expect(bridge.callsTo('SetAttendanceContext')).toContainEqual(['', '', '', '']);
    expect(screen.getByRole('heading', { name: 'Welcome to Quorvane' })).toBeInTheDocument();
  });
});
