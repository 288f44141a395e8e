import { fireEvent } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { fail, makeToken } from '../support/bridge-double';
import { deferred } from '../support/deferred';
import { installOnline } from '../support/fakes';
import { startApp } from '../support/shell';

const PROFILE = {
  uuid: 'emp-1',
  first_name: 'Ada',
  last_name: 'Lovelace',
  code: 'EMP-001',
  email: 'ada@example.com',
  department: { name: 'Engines' },
  designation: { name: 'Analyst' },
  branch: { uuid: 'b-1', name: 'Harbour Office', timezone: 'Europe/Oslo' },
  company_uuid: 'c-1',
};

function storeSession() {
  localStorage.setItem('accessToken', makeToken({ name: 'Ada', exp: 4_000_000_000 }));
  localStorage.setItem('refreshToken', 'RT');
  localStorage.setItem('mode', 'individual');
  localStorage.setItem('profileData', JSON.stringify(PROFILE));
  localStorage.setItem('cameraPermission', 'granted');
}

describe('dashboard', () => {
  it('"Try again" under failed analytics loads them once, keeping its place and focus meanwhile', async () => {
    storeSession();
    const second = deferred();
    const answers = [() => fail('analytics down'), () => second.promise];
    const { screen, bridge } = await startApp({ GetEmployeeAnalytics: () => answers.shift()!() });
    expect(await screen.findByText('Unable to load analytics data')).toBeInTheDocument();
    const retry = screen.getByRole('button', { name: 'Try again' });
    retry.focus();
    void fireEvent.click(retry);
    await fireEvent.click(retry);
    await vi.waitFor(() => expect(retry).toHaveTextContent('Loading analytics...'));
    expect(retry).toHaveFocus();
    second.resolve({ data: { today_summary: { attendance: { current_status: 'Working' } } } });
    expect(await screen.findByText('Attendance Summary')).toBeInTheDocument();
    expect(bridge.callsTo('GetEmployeeAnalytics')).toHaveLength(2);
  });

  it('warns about a failed registration and "Retry Device Registration" registers the PC', async () => {
    storeSession();
    const checks = [() => fail('device lookup failed: 502'), () => ({ data: { uuid: 'dev-1' } })];
    const { screen, bridge } = await startApp({ CheckDeviceRegistration: () => checks.shift()!() });
    expect(await screen.findByText('device lookup failed: 502')).toBeInTheDocument();
    expect(screen.getByText('Device Registration Warning')).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: 'Retry Device Registration' }));
    await vi.waitFor(() => expect(screen.queryByText('Device Registration Warning')).toBeNull());
    expect(JSON.parse(localStorage.getItem('deviceInfo')!)).toEqual({ uuid: 'dev-1' });
    expect(bridge.callsTo('CheckDeviceRegistration')).toHaveLength(2);
  });

  it('shows the summary from the analytics, and "Unable to load analytics data" without any', async () => {
    storeSession();
    const answers = [
      () => fail('analytics down'),
      () => ({
        data: {
          today_summary: { attendance: { current_status: 'Working', clock_in_status: 'Late by 5m', duration: 3725, break: 59 } },
        },
      }),
    ];
    const { screen } = await startApp({ GetEmployeeAnalytics: () => answers.shift()!() });
    expect(await screen.findByText('Unable to load analytics data')).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: /Hello Ada Lovelace/ }));
    await fireEvent.click(screen.getByRole('button', { name: '← Back to Dashboard' }));
    expect(await screen.findByText('1h 2m')).toBeInTheDocument();
    expect(screen.getByText('0m')).toBeInTheDocument();
    expect(screen.getByText('Late by 5m')).toHaveClass('late');
    expect(screen.getByText('No colleagues currently working')).toBeInTheDocument();
  });

  it('the profile shows the employee and "Logout" signs out', async () => {
    storeSession();
    const { screen, bridge } = await startApp();
    await fireEvent.click(await screen.findByRole('button', { name: /Hello Ada Lovelace/ }));
    expect(screen.getByText('EMP-001')).toBeInTheDocument();
    expect(screen.getByText('Europe/Oslo')).toBeInTheDocument();
    expect(screen.getByText('Not specified')).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    expect(await screen.findByRole('heading', { name: 'Welcome to Quorvane' })).toBeInTheDocument();
    expect(localStorage.getItem('profileData')).toBeNull();
    expect(localStorage.getItem('cameraPermission')).toBeNull();
    expect(bridge.callsTo('SetAttendanceContext')).toContainEqual(['', '', '', '']);
  });

  it('a footer permission opens its system settings page', async () => {
    storeSession();
    const { screen, bridge } = await startApp();
    await fireEvent.click(await screen.findByTitle('Click to manage Screen Recording (Screenshot) permissions'));
    expect(bridge.callsTo('OpenSystemSettings')).toEqual([['screenshot']]);
  });

  it('one colleague clocked in twice shows twice, and the list does not stay loading', async () => {
    storeSession();
    const { screen } = await startApp({
      GetEmployeeAnalytics: () => ({
        data: {
          also_working: [
            { employee_id: 'e1', current_status: 'Working', clock_in_time: '2026-03-10T08:00:00Z' },
            { employee_id: 'e1', current_status: 'Working', clock_in_time: '2026-03-10T13:00:00Z' },
            { current_status: 'Working' },
            { current_status: 'Break' },
          ],
        },
      }),
      GetEmployeeList: () => ({ data: [{ uuid: 'e1', first_name: 'Bo', last_name: 'Berg' }] }),
    });
    await vi.waitFor(() => expect(screen.getAllByText('Bo Berg')).toHaveLength(2));
    expect(screen.getAllByText('Unknown Employee')).toHaveLength(2);
  });

  it('the footer follows the online and offline events', async () => {
    storeSession();
    const { screen } = await startApp();
    expect(await screen.findByText('✓ Online')).toBeInTheDocument();
    installOnline(false);
    window.dispatchEvent(new Event('offline'));
    expect(await screen.findByText('✗ Offline')).toBeInTheDocument();
    installOnline(true);
    window.dispatchEvent(new Event('online'));
    expect(await screen.findByText('✓ Online')).toBeInTheDocument();
  });

  it('a session that cannot give activity or screenshots says so in the footer, and follows the capture status', async () => {
    storeSession();
    const WAYLAND = 'a Wayland session shows no program the key presses, clicks or window titles of others';
    const REFUSED = 'the user did not allow sharing the screen';
    let screenshot = '';
    const { screen, bridge } = await startApp({
      CheckAccessibilityPermission: () => false,
      CheckScreenCapturePermission: () => screenshot === '',
      GetMonitoringLimits: () => ({ activity: WAYLAND, screenshot }),
    });
    expect(await screen.findByText(`Activity unavailable: ${WAYLAND}`)).toBeInTheDocument();
    const activity = screen.getByTitle(WAYLAND);
    expect(activity).toHaveTextContent('Activity ✗ UNAVAILABLE');
    expect(screen.getByRole('button', { name: /Screenshots/ })).toHaveTextContent('✓ GRANTED');

    screenshot = REFUSED;
    bridge.emit('screenshot:status', 'Disabled (screen capture unavailable)');
    expect(await screen.findByText(`Screenshots unavailable: ${REFUSED}`)).toBeInTheDocument();
    expect(screen.getByTitle(REFUSED)).toHaveTextContent('Screenshots ✗ UNAVAILABLE');
    expect(screen.getByTestId('screenshot-status')).toHaveTextContent('DISABLED');

    screenshot = '';
    bridge.emit('screenshot:status', 'Active');
    await vi.waitFor(() => expect(screen.queryByText(/Screenshots unavailable/)).toBeNull());
    expect(screen.getByRole('button', { name: /Screenshots/ })).toHaveTextContent('✓ GRANTED');
  });
});
