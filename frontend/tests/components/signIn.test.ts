import { fireEvent } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { config } from '../../src/lib/config';
import { fail, jsonResponse, makeToken } from '../support/bridge-double';
import { startApp } from '../support/shell';

const ACCESS = makeToken({ name: 'Grace Hopper', company_uuid: 'claim-company', exp: 4_000_000_000 });
const PROFILE = {
  uuid: 'emp-1',
  first_name: 'Grace',
  last_name: 'Hopper',
  company: { uuid: 'company-1' },
  branch: { uuid: 'branch-1', code: 'Ab3xY9' },
  designation: { name: 'Rear Admiral' },
};

/** The authentication and profile servers as the request proxy reaches them. */
function servers(overrides: Record<string, () => unknown> = {}) {
  const routes: Record<string, () => unknown> = {
    [config.AUTH_SIGNIN_URL]: () => jsonResponse(200, { user: {} }, { 'set-auth-token': 'SIGNIN' }),
    [config.AUTH_TOKEN_URL]: () => jsonResponse(200, { data: { accessToken: ACCESS } }),
    [config.EMPLOYEE_PROFILE_API_URL]: () => jsonResponse(200, { success: true, data: PROFILE }),
    ...overrides,
  };
  return (_method: string, url: string) => (routes[url] ?? (() => jsonResponse(404, {})))();
}

async function signInWith(handlers: Record<string, (...a: any[]) => unknown>) {
  const app = await startApp(handlers);
  await fireEvent.click(app.screen.getByRole('button', { name: /Individual Mode/ }));
  await fireEvent.input(app.screen.getByLabelText('Email'), { target: { value: 'grace@navy.mil' } });
  await fireEvent.input(app.screen.getByLabelText('Password'), { target: { value: 'cobol' } });
  await fireEvent.click(app.screen.getByRole('button', { name: 'Login' }));
  return app;
}

describe('sign-in', () => {
  it('walks the three steps and opens the dashboard', async () => {
    const { screen, bridge } = await signInWith({
      CustomRequest: servers(),
      CheckDeviceRegistration: () => ({ data: [{ uuid: 'dev-1' }] }),
      GetBranchDetails: () => ({ data: { is_face_liveness_check_enabled: true } }),
      GetEmployeeAnalytics: () => ({ data: { day_identifier: 'DAY-1', current_status: 'Working' } }),
    });
    expect(await screen.findByText('Hello Grace Hopper')).toBeInTheDocument();

    const requests = bridge.callsTo('CustomRequest').filter(([, url]) => String(url).includes('quorvane'));
    expect(requests).toEqual([
      [
        'POST',
        config.AUTH_SIGNIN_URL,
        JSON.stringify({ email: 'grace@navy.mil', password: 'cobol', callbackURL: '', rememberMe: true }),
        { 'Content-Type': 'application/json' },
      ],
      ['GET', config.AUTH_TOKEN_URL, '', { Authorization: 'Bearer SIGNIN' }],
      ['GET', config.EMPLOYEE_PROFILE_API_URL, '', { Authorization: `Bearer ${ACCESS}` }],
    ]);
    expect(localStorage.getItem('accessToken')).toBe(ACCESS);
    expect(localStorage.getItem('refreshToken')).toBe('SIGNIN');
    expect(localStorage.getItem('mode')).toBe('individual');
    expect(JSON.parse(localStorage.getItem('profileData')!)).toEqual(PROFILE);
    expect(bridge.callsTo('SetProfileUUIDs')).toEqual([['company-1', 'branch-1', 'emp-1']]);
    expect(bridge.callsTo('GetBranchDetails')).toEqual([['Ab3xY9']]);
    await vi.waitFor(() =>
      expect(bridge.callsTo('SetAttendanceContext')).toContainEqual([ACCESS, 'dev-1', 'DAY-1', 'SIGNIN']),
    );
    expect(bridge.callsTo('LogError').filter(([m]) => String(m).startsWith('Login failed'))).toEqual([]);
  });

  it.each([null, '', false])('an answer carrying "error": %j beside its token signs in', async (error) => {
    const { screen } = await signInWith({
      CustomRequest: servers({
        [config.AUTH_SIGNIN_URL]: () => jsonResponse(200, { token: 'SIGNIN', error }),
      }),
    });
    expect(await screen.findByText('Hello Grace Hopper')).toBeInTheDocument();
    expect(localStorage.getItem('refreshToken')).toBe('SIGNIN');
  });

  // The core keeps the ids it was last given (a previous person's, or from the store at start): a person whose own
  // are unknown gives it empty ones, so that nothing of theirs is captured under someone else.
  it.each([
    ['refused', () => jsonResponse(403, { message: 'no' }), null],
    ['without the employee id', () => jsonResponse(200, { success: true, data: { ...PROFILE, uuid: undefined } }), 'stored'],
  ])('goes on with the token claims when the profile is %s, and leaves the core no ids', async (_, answer, stored) => {
    const { screen, bridge } = await signInWith({
      CustomRequest: servers({ [config.EMPLOYEE_PROFILE_API_URL]: answer }),
    });
    expect(await screen.findByText('Hello Grace Hopper')).toBeInTheDocument();
    expect(bridge.callsTo('SetProfileUUIDs')).toEqual([['', '', '']]);
    expect(localStorage.getItem('profileData') === null).toBe(stored === null);
  });

  it.each([
    [
      'a 200 answer with success false shows the server message',
      { [config.AUTH_SIGNIN_URL]: () => jsonResponse(200, { success: false, message: 'Account suspended' }) },
      'Account suspended',
      'Step 1: Authenticating (POST)',
    ],
    [
      'a 401 with VALIDATION_ERROR asks to check the credentials',
      { [config.AUTH_SIGNIN_URL]: () => jsonResponse(401, { code: 'VALIDATION_ERROR', message: 'Invalid email' }) },
      'Login failed. Please check your credentials.',
      'Step 1: Authenticating (POST)',
    ],
    [
      'an answer without a token',
      { [config.AUTH_SIGNIN_URL]: () => jsonResponse(200, { user: {} }) },
      'Authentication failed: No token received in Step 1. (Checked Set-Auth-Token header and body payload)',
      'Step 1: Extracting auth token',
    ],
    [
      'a failing token exchange',
      { [config.AUTH_TOKEN_URL]: () => jsonResponse(503, { error: 'down' }) },
      'Server error. Please try again later or contact support.',
      'Step 2: Exchanging token (GET)',
    ],
    [
      'an unreachable server',
      { [config.AUTH_SIGNIN_URL]: () => fail('request failed: dial tcp') },
      'Network connection issue. Please check your internet connection and try again.',
      'Step 1: Authenticating (POST)',
    ],
  ])('%s', async (_name, overrides, shown, stepLabel) => {
    const { screen, bridge } = await signInWith({ CustomRequest: servers(overrides) });
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.getByLabelText('Email')).toHaveValue('grace@navy.mil');
    const report = bridge.callsTo('LogError').find(([m]) => String(m).startsWith('Login failed'));
    expect(report?.[0]).toContain(`. Step: ${stepLabel}. Target: `);
    expect(report?.[0]).toContain('. Online: true. ErrorName: ');
    expect(screen.getByRole('button', { name: 'Login' })).toBeEnabled();
  });

  it('asks for credentials before any request', async () => {
    const { screen, bridge } = await startApp();
    await fireEvent.click(screen.getByRole('button', { name: /Individual Mode/ }));
    await fireEvent.click(screen.getByRole('button', { name: 'Login' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Please enter credentials');
    expect(bridge.callsTo('CustomRequest').filter(([m]) => m === 'POST')).toEqual([]);
  });

  it('the eye button switches the password between hidden and plain', async () => {
    const { screen } = await startApp();
    await fireEvent.click(screen.getByRole('button', { name: /Individual Mode/ }));
    expect(screen.getByLabelText('Password')).toHaveAttribute('type', 'password');
    await fireEvent.click(screen.getByRole('button', { name: 'Show password' }));
    expect(screen.getByLabelText('Password')).toHaveAttribute('type', 'text');
    expect(screen.getByRole('button', { name: 'Hide password' })).toBeInTheDocument();
  });
});
