import { fireEvent } from '@testing-library/svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { config } from '../../src/lib/config';
import { fail, jsonResponse, makeToken } from '../support/bridge-double';
import { APPROVED_KIOSK } from '../support/kiosk-record';
import { deferred } from '../support/deferred';
import { startApp, storeKiosk } from '../support/shell';

// The identity checks need a camera and the cloud; here the test decides what they report.
vi.mock('../../src/liveness/FaceRecognitionCamera.svelte', async () => ({
  default: (await import('../support/FakeCheck.svelte')).default,
}));
vi.mock('../../src/liveness/LivenessReact.svelte', async () => ({
  default: (await import('../support/FakeCheck.svelte')).default,
}));

function recognised(userId: string) {
  return {
    message: 'Face recognition completed',
    confidence: '96.10',
    extractedStatus: 'live',
    data: { data: { recognition: { data: { user_id: userId } } } },
  };
}

const IP_LOCATION = { loc: '48.85,2.35', city: 'Paris', region: 'IDF', country: 'France' };

beforeEach(() => {
  (window as any).__checkPayload = undefined;
});

describe('dashboard attendance', () => {
  const ACCESS = makeToken({ name: 'Ada', exp: 4_000_000_000 });

  function storeSession() {
    localStorage.setItem('accessToken', ACCESS);
    localStorage.setItem('refreshToken', 'RT');
    localStorage.setItem('mode', 'individual');
    localStorage.setItem('deviceInfo', JSON.stringify({ uuid: 'dev-1' }));
    localStorage.setItem(
      'profileData',
      JSON.stringify({ uuid: 'emp-1', first_name: 'Ada', last_name: 'L', branch_uuid: 'b-1', company_uuid: 'c-1' }),
    );
  }

  async function verify(payload: unknown, handlers: Record<string, (...a: any[]) => unknown> = {}) {
    storeSession();
    const app = await startApp({
      GetLocation: () => IP_LOCATION,
      CheckDeviceRegistration: () => ({ data: { uuid: 'dev-1' } }),
      GetEmployeeAnalytics: () => ({ data: { day_identifier: 'D', department_uuid: 'dep-a' } }),
      ...handlers,
    });
    const start = await app.screen.findByRole('button', { name: '+ Attendance' });
    await vi.waitFor(() => expect(start).toBeEnabled());
    await fireEvent.click(start);
    (window as any).__checkPayload = payload;
    await fireEvent.click(await app.screen.findByRole('button', { name: 'Report success' }));
    await app.screen.findByRole('dialog', { name: 'Liveness Verification Result' });
    return app;
  }

  it('a mismatched user gets the error result and no actions', async () => {
    const { screen, bridge } = await verify(recognised('someone-else'), { GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }) });
    expect(screen.getByRole('heading', { name: 'Verification Error' })).toBeInTheDocument();
    expect(
      screen.getAllByText('You are not allowed to perform attendance with this device. Only logged in user is allowed.')[0],
    ).toBeInTheDocument();
    expect(bridge.callsTo('GetAvailableActions')).toEqual([]);
    expect(screen.queryByRole('button', { name: 'CLOCK IN' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Report success' })).toBeNull();
  });

  it('a post answered without a message reports the label and reloads the analytics', async () => {
    const post = vi.fn((..._args: unknown[]) => jsonResponse(201, { data: { id: 1 } }));
    const { screen, bridge } = await verify(recognised('emp-1'), {
      GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
      CustomRequest: (method: string, url: string, ...rest: unknown[]) =>
        url.endsWith('/at-dev/api/v5/attendance') ? post(method, url, ...rest) : jsonResponse(404, {}),
    });
    expect(screen.getByRole('heading', { name: 'Live Person Detected' })).toBeInTheDocument();
    expect(bridge.callsTo('LogError')).toContainEqual([
      '[ACTIONS RESPONSE] User: emp-1, Data: {"data":{"available_actions":["clock_in"]}}',
    ]);
    const analyticsBefore = bridge.callsTo('GetEmployeeAnalytics').length;
    await fireEvent.click(await screen.findByRole('button', { name: 'CLOCK IN' }));
    expect(await screen.findByText('CLOCK IN recorded successfully!')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Success!' })).toBeInTheDocument();
    expect(post).toHaveBeenCalledWith(
      'POST',
      'https://api.quorvane.com/at-dev/api/v5/attendance',
      JSON.stringify({
        action_type: 'clock_in',
        method: 'PC',
        device_uuid: 'dev-1',
        location: 'Paris, IDF, France',
        department_uuid: 'dep-a',
      }),
      { Authorization: `Bearer ${ACCESS}`, 'Content-Type': 'application/json' },
    );
    expect(bridge.callsTo('GetEmployeeAnalytics').length).toBeGreaterThan(analyticsBefore);
    expect(screen.queryByRole('dialog', { name: 'Liveness Verification Result' })).toBeNull();
  });

  it('a refused post alerts and keeps the result dialog for another try', async () => {
    const { screen } = await verify(recognised('emp-1'), {
      GetAvailableActions: () => ({ data: { available_actions: ['clock_out'] } }),
      CustomRequest: (_m: string, url: string) =>
        url.endsWith('/attendance') ? jsonResponse(409, { message: 'Already clocked out' }) : jsonResponse(404, {}),
    });
    await fireEvent.click(await screen.findByRole('button', { name: 'CLOCK OUT' }));
    await vi.waitFor(() => expect(window.alert).toHaveBeenCalledWith('Failed to record attendance: Already clocked out'));
    expect(screen.getByRole('dialog', { name: 'Liveness Verification Result' })).toBeInTheDocument();
  });

  it('a "not_live" verdict shows its confidence and no actions', async () => {
    const { screen, bridge } = await verify({ ...recognised('emp-1'), confidence: 80 });
    expect(screen.getByRole('heading', { name: 'Not a Live Person' })).toBeInTheDocument();
    expect(screen.getByText('80%')).toBeInTheDocument();
    expect(bridge.callsTo('GetAvailableActions')).toEqual([]);
  });
});

describe('kiosk attendance', () => {
  const EMPLOYEES = [
    { uuid: 'e1', first_name: 'Ada', last_name: 'Lovelace', designation: { name: 'Engineer' }, department_uuid: 'dep-1' },
  ];

  async function recogniseAtKiosk(userId: string, handlers: Record<string, (...a: any[]) => unknown> = {}) {
    storeKiosk(APPROVED_KIOSK);
    const app = await startApp({
      GetLocation: () => ({ city: 'Oslo', region: '', country: 'Norway' }),
      GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
      ...handlers,
    });
    await fireEvent.click(await app.screen.findByRole('button', { name: 'Start Attendance' }));
    (window as any).__checkPayload = recognised(userId);
    await fireEvent.click(await app.screen.findByRole('button', { name: 'Report success' }));
    await app.screen.findByRole('dialog', { name: 'Liveness Check Result' });
    return app;
  }

  it('uses the stored employee list when the fetch fails, and posts for the matched employee', async () => {
    localStorage.setItem('commonModeEmployeeList', JSON.stringify(EMPLOYEES));
    const { screen, bridge } = await recogniseAtKiosk('e1', { GetEmployeeList: () => fail('gateway timeout') });
    expect(screen.getByText('Ada Lovelace')).toBeInTheDocument();
    await fireEvent.click(await screen.findByRole('button', { name: 'CLOCK IN' }));
    expect(await screen.findByText('CLOCK IN recorded successfully!')).toBeInTheDocument();
    expect(bridge.callsTo('PostCommonAttendance')).toEqual([
      ['e1', 'kiosk-dev', 'company-1', 'clock_in', 'Oslo, Norway', 'dep-1'],
    ]);
  });

  it('stores a fetched employee list for later', async () => {
    await recogniseAtKiosk('e1', { GetEmployeeList: () => ({ data: EMPLOYEES }) });
    expect(JSON.parse(localStorage.getItem('commonModeEmployeeList')!)).toEqual(EMPLOYEES);
  });

  it('an unknown recognised user gets no employee, and choosing an action alerts without posting', async () => {
    const { screen, bridge } = await recogniseAtKiosk('stranger', { GetEmployeeList: () => ({ data: EMPLOYEES }) });
    expect(screen.getByText('DEBUG: No employeeData available')).toBeInTheDocument();
    await fireEvent.click(await screen.findByRole('button', { name: 'CLOCK IN' }));
    await vi.waitFor(() => expect(window.alert).toHaveBeenCalledWith('Employee data not available. Please try again.'));
    expect(bridge.callsTo('PostCommonAttendance')).toEqual([]);
  });

  it('a failed check keeps the overlay open and records nothing', async () => {
    storeKiosk(APPROVED_KIOSK);
    const { screen, bridge } = await startApp({ GetLocation: () => ({ city: 'Oslo' }) });
    await fireEvent.click(await screen.findByRole('button', { name: 'Start Attendance' }));
    (window as any).__checkPayload = { message: 'Face not found' };
    await fireEvent.click(await screen.findByRole('button', { name: 'Report error' }));
    expect(screen.getByRole('dialog', { name: 'Identity check' })).toBeInTheDocument();
    expect(bridge.callsTo('PostCommonAttendance')).toEqual([]);
  });

  it('the exit dialog leaves common mode and forgets the kiosk record', async () => {
    storeKiosk(APPROVED_KIOSK);
    const { screen, bridge } = await startApp();
    await fireEvent.click(await screen.findByRole('button', { name: 'Exit Common Mode' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Exit' }));
    expect(await screen.findByRole('heading', { name: 'Welcome to Quorvane' })).toBeInTheDocument();
    expect(bridge.callsTo('SetCommonMode')).toContainEqual([false]);
    expect(localStorage.getItem('commonModeDevice')).toBeNull();
  });
});

describe('one post at a time', () => {
  const ACCESS = makeToken({ name: 'Ada', exp: 4_000_000_000 });

  function storeSession() {
    localStorage.setItem('accessToken', ACCESS);
    localStorage.setItem('mode', 'individual');
    localStorage.setItem('deviceInfo', JSON.stringify({ uuid: 'dev-1' }));
    localStorage.setItem('profileData', JSON.stringify({ uuid: 'emp-1', branch_uuid: 'b-1', company_uuid: 'c-1' }));
  }

  async function verifiedOnDashboard(handlers: Record<string, (...a: any[]) => unknown>) {
    storeSession();
    const app = await startApp({
      GetLocation: () => IP_LOCATION,
      CheckDeviceRegistration: () => ({ data: { uuid: 'dev-1' } }),
      GetEmployeeAnalytics: () => ({ data: {} }),
      GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
      ...handlers,
    });
    const start = await app.screen.findByRole('button', { name: '+ Attendance' });
    await vi.waitFor(() => expect(start).toBeEnabled());
    await fireEvent.click(start);
    (window as any).__checkPayload = recognised('emp-1');
    await fireEvent.click(await app.screen.findByRole('button', { name: 'Report success' }));
    return app;
  }

  it('a double press of an action posts once; its button says "Posting..." until the answer', async () => {
    const answer = deferred();
    const post = vi.fn(() => answer.promise);
    const { screen } = await verifiedOnDashboard({
      CustomRequest: (_m: string, url: string) => (url.endsWith('/attendance') ? post() : jsonResponse(404, {})),
    });
    const button = await screen.findByRole('button', { name: 'CLOCK IN' });
    // Two presses before the page has even re-rendered, then one more on the busy button.
    void fireEvent.click(button);
    await fireEvent.click(button);
    await vi.waitFor(() => expect(button).toHaveTextContent('Posting...'));
    // Refuses presses but keeps the focus: a disabled button would drop it to the page.
    expect(button).toHaveAttribute('aria-disabled', 'true');
    await fireEvent.click(button);
    answer.resolve(jsonResponse(201, { message: 'Clocked in at 09:00' }));
    expect(await screen.findByText('Clocked in at 09:00')).toBeInTheDocument();
    expect(post).toHaveBeenCalledTimes(1);
  });

  it('a post without coordinates says so and posts nothing', async () => {
    let located = true;
    const { screen, bridge } = await verifiedOnDashboard({ GetLocation: () => (located ? IP_LOCATION : null) });
    const button = await screen.findByRole('button', { name: 'CLOCK IN' });
    located = false;
    await fireEvent.click(button);
    await vi.waitFor(() =>
      expect(window.alert).toHaveBeenCalledWith('Location is required for attendance. Please enable location services.'),
    );
    expect(bridge.callsTo('CustomRequest').filter(([, url]) => String(url).endsWith('/attendance'))).toEqual([]);
    expect(button).toBeEnabled();
  });

  it('Escape closes the identity check', async () => {
    storeSession();
    const { screen } = await startApp({ GetLocation: () => IP_LOCATION, GetEmployeeAnalytics: () => ({ data: {} }) });
    const start = await screen.findByRole('button', { name: '+ Attendance' });
    await vi.waitFor(() => expect(start).toBeEnabled());
    start.focus();
    await fireEvent.click(start);
    expect(screen.getByRole('dialog', { name: 'Identity check' })).toHaveFocus();
    await fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Identity check' })).toBeNull();
    expect(start).toHaveFocus();
  });

  it('on the kiosk, a double "Start Attendance" prepares one check and says "Locating..." meanwhile', async () => {
    storeKiosk(APPROVED_KIOSK);
    const place = deferred();
    let hold = false;
    const { screen, bridge } = await startApp({
      GetLocation: () => (hold ? place.promise : { city: 'Oslo' }),
    });
    const start = await screen.findByRole('button', { name: 'Start Attendance' });
    await vi.waitFor(() => expect(bridge.callsTo('GetAlsoWorking')).toHaveLength(1));
    const uuidsBefore = bridge.callsTo('SetProfileUUIDs').length;
    hold = true;
    void fireEvent.click(start);
    await fireEvent.click(start);
    await vi.waitFor(() => expect(start).toHaveTextContent('Locating...'));
    expect(start).toHaveAttribute('aria-disabled', 'true');
    place.resolve({ city: 'Oslo' });
    expect(await screen.findByRole('dialog', { name: 'Identity check' })).toBeInTheDocument();
    expect(bridge.callsTo('SetProfileUUIDs').length - uuidsBefore).toBe(1);
  });

  it('on the kiosk, a double press of an action posts once', async () => {
    storeKiosk(APPROVED_KIOSK);
    const answer = deferred();
    const { screen, bridge } = await startApp({
      GetLocation: () => ({ city: 'Oslo' }),
      GetEmployeeList: () => ({ data: [{ uuid: 'e1', first_name: 'Ada', last_name: 'L' }] }),
      GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
      PostCommonAttendance: () => answer.promise,
    });
    await fireEvent.click(await screen.findByRole('button', { name: 'Start Attendance' }));
    (window as any).__checkPayload = recognised('e1');
    await fireEvent.click(await screen.findByRole('button', { name: 'Report success' }));
    const button = await screen.findByRole('button', { name: 'CLOCK IN' });
    void fireEvent.click(button);
    await fireEvent.click(button);
    await vi.waitFor(() => expect(button).toHaveTextContent('Posting...'));
    answer.resolve({ message: 'Welcome, Ada' });
    expect(await screen.findByText('Welcome, Ada')).toBeInTheDocument();
    expect(bridge.callsTo('PostCommonAttendance')).toHaveLength(1);
  });

  it("on the kiosk, a late answer for one person's actions never reaches the next person", async () => {
    storeKiosk(APPROVED_KIOSK);
    const actionsOfA = deferred();
    const { screen } = await startApp({
      GetLocation: () => ({ city: 'Oslo' }),
      GetEmployeeList: () => ({ data: [{ uuid: 'a', first_name: 'Ann' }, { uuid: 'b', first_name: 'Bo' }] }),
      GetAvailableActions: (id: string) => (id === 'a' ? actionsOfA.promise : { data: { available_actions: ['clock_out'] } }),
    });
    for (const person of ['a', 'b']) {
      await fireEvent.click(await screen.findByRole('button', { name: 'Start Attendance' }));
      (window as any).__checkPayload = recognised(person);
      await fireEvent.click(await screen.findByRole('button', { name: 'Report success' }));
      await screen.findByRole('dialog', { name: 'Liveness Check Result' });
      if (person === 'a') await fireEvent.click(screen.getByRole('button', { name: 'Close result' }));
    }
    expect(await screen.findByRole('button', { name: 'CLOCK OUT' })).toBeInTheDocument();
    actionsOfA.resolve({ data: { available_actions: ['clock_in'] } });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.queryByRole('button', { name: 'CLOCK IN' })).toBeNull();
    expect(screen.getByRole('button', { name: 'CLOCK OUT' })).toBeInTheDocument();
  });
});

describe('an answer for someone who has left', () => {
  it("on the kiosk, a post still running for the last person neither blocks nor rewrites the next person's dialog", async () => {
    storeKiosk(APPROVED_KIOSK);
    const postOfAnn = deferred();
    const logged = vi.spyOn(console, 'log');
    const { screen, bridge } = await startApp({
      GetLocation: () => ({ city: 'Oslo' }),
      GetEmployeeList: () => ({ data: [{ uuid: 'a', first_name: 'Ann' }, { uuid: 'b', first_name: 'Bo' }] }),
      GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
      PostCommonAttendance: (employee: string) => (employee === 'a' ? postOfAnn.promise : { message: 'Recorded for Bo' }),
    });
    for (const person of ['a', 'b']) {
      await fireEvent.click(await screen.findByRole('button', { name: 'Start Attendance' }));
      (window as any).__checkPayload = recognised(person);
      await fireEvent.click(await screen.findByRole('button', { name: 'Report success' }));
      const button = await screen.findByRole('button', { name: 'CLOCK IN' });
      if (person === 'b') break;
      // Ann presses, and walks away while her post is on its way.
      await fireEvent.click(button);
      await vi.waitFor(() => expect(button).toHaveTextContent('Posting...'));
      await fireEvent.click(screen.getByRole('button', { name: 'Close result' }));
    }
    const bosButton = screen.getByRole('button', { name: 'CLOCK IN' });
    expect(bosButton).toHaveAttribute('aria-disabled', 'false');

    postOfAnn.resolve({ message: 'Recorded for Ann' });
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith('[ATTENDANCE] CLOCK IN for a answered after they left:', 'Recorded for Ann'),
    );
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(screen.getByRole('dialog', { name: 'Liveness Check Result' })).toHaveTextContent('Bo');
    expect(screen.queryByRole('dialog', { name: 'Attendance Recorded' })).toBeNull();

    // Bo's own post goes through as ever.
    await fireEvent.click(bosButton);
    expect(await screen.findByText('Recorded for Bo')).toBeInTheDocument();
    expect(bridge.callsTo('PostCommonAttendance').map(([employee]) => employee)).toEqual(['a', 'b']);
  });

  it('on the kiosk, a failure answered after the person left alerts no one', async () => {
    storeKiosk(APPROVED_KIOSK);
    const postOfAnn = deferred();
    const { screen } = await startApp({
      GetLocation: () => ({ city: 'Oslo' }),
      GetEmployeeList: () => ({ data: [{ uuid: 'a', first_name: 'Ann' }] }),
      GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
      PostCommonAttendance: () => postOfAnn.promise,
    });
    await fireEvent.click(await screen.findByRole('button', { name: 'Start Attendance' }));
    (window as any).__checkPayload = recognised('a');
    await fireEvent.click(await screen.findByRole('button', { name: 'Report success' }));
    const button = await screen.findByRole('button', { name: 'CLOCK IN' });
    await fireEvent.click(button);
    await vi.waitFor(() => expect(button).toHaveTextContent('Posting...'));
    await fireEvent.click(screen.getByRole('button', { name: 'Close result' }));
    const reported = vi.spyOn(console, 'error');
    postOfAnn.reject(new Error('gateway timeout'));
    await vi.waitFor(() =>
      expect(reported).toHaveBeenCalledWith(
        '[ATTENDANCE] CLOCK IN for a answered after they left:',
        'Failed to record attendance: gateway timeout',
      ),
    );
    expect(window.alert).not.toHaveBeenCalled();
  });

  it("on the dashboard, a post in flight at sign-out leaves the next person's dialog free", async () => {
    const ACCESS_B = makeToken({ name: 'Bo', exp: 4_000_000_000 });
    localStorage.setItem('accessToken', makeToken({ name: 'Ann', exp: 4_000_000_000 }));
    localStorage.setItem('mode', 'individual');
    localStorage.setItem('deviceInfo', JSON.stringify({ uuid: 'dev-1' }));
    localStorage.setItem('profileData', JSON.stringify({ uuid: 'ann', first_name: 'Ann', branch_uuid: 'b-1' }));
    const postOfAnn = deferred();
    const posts: string[] = [];
    const { screen } = await startApp({
      GetLocation: () => IP_LOCATION,
      CheckDeviceRegistration: () => ({ data: { uuid: 'dev-1' } }),
      GetEmployeeAnalytics: () => ({ data: {} }),
      GetAvailableActions: () => ({ data: { available_actions: ['clock_in'] } }),
      CustomRequest: (_m: string, url: string, _body: string, headers: Record<string, string>) => {
        if (url === config.AUTH_SIGNIN_URL) return jsonResponse(200, { token: 'SIGNIN-B' });
        if (url === config.AUTH_TOKEN_URL) return jsonResponse(200, { accessToken: ACCESS_B });
        if (url === config.EMPLOYEE_PROFILE_API_URL)
          return jsonResponse(200, { success: true, data: { uuid: 'bo', first_name: 'Bo', branch_uuid: 'b-1' } });
        if (!url.endsWith('/attendance')) return jsonResponse(404, {});
        posts.push(headers.Authorization);
        return headers.Authorization === `Bearer ${ACCESS_B}` ? jsonResponse(201, { message: 'Bo clocked in' }) : postOfAnn.promise;
      },
    });
    const verifyAs = async (person: string) => {
      const start = await screen.findByRole('button', { name: '+ Attendance' });
      await vi.waitFor(() => expect(start).toBeEnabled());
      await fireEvent.click(start);
      (window as any).__checkPayload = recognised(person);
      await fireEvent.click(await screen.findByRole('button', { name: 'Report success' }));
      return screen.findByRole('button', { name: 'CLOCK IN' });
    };
    const annsButton = await verifyAs('ann');
    await fireEvent.click(annsButton);
    await vi.waitFor(() => expect(annsButton).toHaveTextContent('Posting...'));
    await fireEvent.click(screen.getByRole('button', { name: 'Close result' }));
    await fireEvent.click(screen.getByRole('button', { name: /Hello Ann/ }));
    await fireEvent.click(screen.getByRole('button', { name: /Logout/ }));

    await fireEvent.click(await screen.findByRole('button', { name: /Individual Mode/ }));
    await fireEvent.input(screen.getByLabelText('Email'), { target: { value: 'bo@example.com' } });
    await fireEvent.input(screen.getByLabelText('Password'), { target: { value: 'secret' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Login' }));
    await screen.findByText('Hello Bo');
    const bosButton = await verifyAs('bo');
    expect(bosButton).toHaveTextContent('CLOCK IN');
    expect(bosButton).toHaveAttribute('aria-disabled', 'false');

    postOfAnn.resolve(jsonResponse(201, { message: 'Ann clocked in' }));
    await new Promise((resolve) => setTimeout(resolve, 350));
    expect(screen.queryByText('Ann clocked in')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Liveness Verification Result' })).toBeInTheDocument();
    await fireEvent.click(bosButton);
    expect(await screen.findByText('Bo clocked in')).toBeInTheDocument();
    expect(posts).toHaveLength(2);
  }, 20_000);
});
