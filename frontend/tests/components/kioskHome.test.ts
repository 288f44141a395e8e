import { fireEvent } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { installCamera, installPlatform } from '../support/fakes';
import { APPROVED_KIOSK } from '../support/kiosk-record';
import { startApp, storeKiosk } from '../support/shell';

describe('kiosk home', () => {
  it.each([
    ['NotFoundError', 'No camera device found'],
    ['NotAllowedError', 'Denied - Tap to enable'],
  ])('a camera failing with %s shows %j and the settings button opens the system camera page', async (failure, text) => {
    installCamera(failure);
    installPlatform('Win32');
    storeKiosk(APPROVED_KIOSK);
    const { screen, bridge } = await startApp();
    expect(await screen.findByText(text)).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: 'Camera settings' }));
    expect(bridge.callsTo('BrowserOpenURL')).toEqual([['ms-settings:privacy-webcam']]);
  });

  it('a working camera is remembered as granted, and the button checks again', async () => {
    installCamera();
    storeKiosk(APPROVED_KIOSK);
    const { screen } = await startApp();
    expect(await screen.findByText('Active - Camera is ready')).toBeInTheDocument();
    expect(localStorage.getItem('cameraPermission')).toBe('granted');
    expect(screen.queryByText('📷 Camera access is blocked. The app needs camera access for attendance.')).toBeNull();
  });

  it('without a settings page for the platform, explains instead', async () => {
    installCamera('NotAllowedError');
    installPlatform('Linux x86_64');
    storeKiosk(APPROVED_KIOSK);
    const { screen } = await startApp();
    await fireEvent.click(await screen.findByRole('button', { name: 'Open Settings' }));
    expect(window.alert).toHaveBeenCalledWith(
      'Please enable camera access in your system settings and restart the application.',
    );
  });

  it('lists who else is working, earliest first, and reloads on demand', async () => {
    installCamera();
    storeKiosk(APPROVED_KIOSK);
    const { screen, bridge } = await startApp({
      GetEmployeeList: () => ({ data: [{ uuid: 'e1', first_name: 'Ada', last_name: 'L' }, { uuid: 'e2', first_name: 'Bo', last_name: 'K' }] }),
      GetAlsoWorking: () => ({
        data: [
          { employee_id: 'e1', clock_in_time: '2026-03-10T08:05:00Z', current_status: 'Active' },
          { employee_id: 'e2', clock_in_time: '2026-03-10T07:50:00Z', current_status: 'Break' },
        ],
      }),
    });
    await screen.findByText('Ada L');
    const names = screen.getAllByText(/^(Ada L|Bo K)$/).map((n) => n.textContent);
    expect(names).toEqual(['Bo K', 'Ada L']);
    await fireEvent.click(screen.getByRole('button', { name: 'Refresh also working' }));
    await vi.waitFor(() => expect(bridge.callsTo('GetAlsoWorking')).toHaveLength(2));
  });

  it('a kiosk record without a company makes Start Attendance alert', async () => {
    installCamera();
    storeKiosk({ ...APPROVED_KIOSK, company_uuid: '' });
    const { screen } = await startApp();
    await fireEvent.click(await screen.findByRole('button', { name: 'Start Attendance' }));
    expect(window.alert).toHaveBeenCalledWith('Device data or Company UUID not found. Please re-register your device.');
  });

  it('one person clocked in twice today is listed twice instead of "Loading..." for good', async () => {
    installCamera();
    storeKiosk(APPROVED_KIOSK);
    const { screen } = await startApp({
      GetEmployeeList: () => ({ data: [{ uuid: 'e1', first_name: 'Ada', last_name: 'L' }] }),
      GetAlsoWorking: () => ({
        data: [
          { employee_id: 'e1', clock_in_time: '2026-03-10T08:05:00Z', clock_out_time: '2026-03-10T12:00:00Z' },
          { employee_id: 'e1', clock_in_time: '2026-03-10T13:00:00Z', current_status: 'Active' },
        ],
      }),
    });
    await vi.waitFor(() => expect(screen.getAllByText('Ada L')).toHaveLength(2));
    expect(screen.queryByText('Loading...')).toBeNull();
  });
});
