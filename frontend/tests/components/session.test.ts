import { fireEvent } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { config } from '../../src/lib/config';
import { fail, jsonResponse, makeToken } from '../support/bridge-double';
import { deferred } from '../support/deferred';
import { startApp } from '../support/shell';

const ACCESS_A = makeToken({ name: 'Ann Archer', exp: 4_000_000_000 });
const ACCESS_B = makeToken({ name: 'Bo Berg', exp: 4_000_000_000 });
const PROFILE_A = { uuid: 'emp-a', first_name: 'Ann', last_name: 'Archer', branch_uuid: 'b-1', company_uuid: 'c-1' };
const PROFILE_B = { uuid: 'emp-b', first_name: 'Bo', last_name: 'Berg', branch_uuid: 'b-1', company_uuid: 'c-1' };

const ANALYTICS_A = {
  data: {
    day_identifier: 'DAY-OF-ANN',
    current_status: 'Working',
    also_working: [{ employee_id: 'col-1', current_status: 'Working' }],
  },
};

/** The sign-in servers answering for Bo. */
function signInServersForB(_method: string, url: string) {
  if (url === config.AUTH_SIGNIN_URL) return jsonResponse(200, { token: 'SIGNIN-B' });
  if (url === config.AUTH_TOKEN_URL) return jsonResponse(200, { accessToken: ACCESS_B });
  if (url === config.EMPLOYEE_PROFILE_API_URL) return jsonResponse(200, { success: true, data: PROFILE_B });
  return jsonResponse(404, {});
}

describe('a change of person', () => {
  it("the next sign-in sees none of the last person's data, even answers that arrive late", async () => {
    localStorage.setItem('accessToken', ACCESS_A);
    localStorage.setItem('refreshToken', 'RT-A');
    localStorage.setItem('mode', 'individual');
    localStorage.setItem('deviceInfo', JSON.stringify({ uuid: 'dev-1' }));
    localStorage.setItem('profileData', JSON.stringify(PROFILE_A));
    const lateAnalyticsOfA = deferred();
    const analytics = [() => ANALYTICS_A, () => lateAnalyticsOfA.promise, () => fail('analytics down')];
    const { screen, bridge } = await startApp({
      GetLocation: () => ({ loc: '59.9,10.7', city: 'Oslo' }),
      CheckDeviceRegistration: () => ({ data: { uuid: 'dev-1' } }),
      GetEmployeeAnalytics: () => analytics.shift()!(),
      GetEmployeeList: () => ({ data: [{ uuid: 'col-1', first_name: 'Cleo', last_name: 'Colleague' }] }),
      CustomRequest: signInServersForB,
    });
    expect(await screen.findByText('Cleo Colleague')).toBeInTheDocument();
    await vi.waitFor(() =>
      expect(bridge.callsTo('SetAttendanceContext')).toContainEqual([ACCESS_A, 'dev-1', 'DAY-OF-ANN', 'RT-A']),
    );

    // Ann's next reload is still on its way when she logs out.
    await fireEvent.click(screen.getByRole('button', { name: /Hello Ann Archer/ }));
    await fireEvent.click(screen.getByRole('button', { name: '← Back to Dashboard' }));
    await vi.waitFor(() => expect(analytics).toHaveLength(1));
    await fireEvent.click(screen.getByRole('button', { name: /Hello Ann Archer/ }));
    await fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    const contextCallsBefore = bridge.callsTo('SetAttendanceContext').length;
    lateAnalyticsOfA.resolve(ANALYTICS_A);

    await fireEvent.click(await screen.findByRole('button', { name: /Individual Mode/ }));
    await fireEvent.input(screen.getByLabelText('Email'), { target: { value: 'bo@example.com' } });
    await fireEvent.input(screen.getByLabelText('Password'), { target: { value: 'secret' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Login' }));

    expect(await screen.findByText('Hello Bo Berg')).toBeInTheDocument();
    expect(await screen.findByText('Unable to load analytics data')).toBeInTheDocument();
    expect(screen.queryByText('Cleo Colleague')).toBeNull();
    const sentSince = bridge.callsTo('SetAttendanceContext').slice(contextCallsBefore);
    expect(sentSince.length).toBeGreaterThan(0);
    for (const args of sentSince) {
      expect(args).not.toContain('DAY-OF-ANN');
      expect(args).not.toContain(ACCESS_A);
    }
    expect(bridge.callsTo('SetAttendanceStatus').slice(-1)).toEqual([['Inactive', '']]);
  });
});
