import { describe, expect, it } from 'vitest';
import { expectAccessible } from './support/axe';
import {
  ANALYTICS,
  EMPLOYEES,
  KIOSK,
  OSLO,
  SESSION,
  kioskHandlers,
  kioskOfferingClockIn,
  recognitionRoute,
  type RecognitionRequest,
} from './support/fixtures';
import { useServedApp } from './support/suite';

const suite = useServedApp();

describe('attendance in Chromium with a fake camera', () => {
  it('dashboard: face recognition from camera start to a posted action', async () => {
    const sent: RecognitionRequest[] = [];
    const app = await suite.open({
      storage: SESSION,
      random: 0.9,
      cameraSize: { width: 1280, height: 720 },
      handlers: {
        GetLocation: () => OSLO,
        CheckDeviceRegistration: () => ({ data: [{ uuid: 'dev-1' }] }),
        GetEmployeeAnalytics: () => ANALYTICS,
        GetEmployeeList: () => ({ data: EMPLOYEES }),
        GetAvailableActions: () => ({ data: { available_actions: ['start_break', 'clock_out'] } }),
        CustomRequest: (method: string, url: string) =>
          url.endsWith('/at-dev/api/v5/attendance')
            ? { ok: true, status: 201, data: {} }
            : { ok: false, status: 404, text: `${method} ${url}` },
      },
    });
    const { page } = app;
    await page.route('**/dev-aws/api/v1/recognition', recognitionRoute('emp-1', sent));
    await page.getByText('Hello Ada Lovelace').waitFor();
    await page.getByText('Alan Turing').waitFor();
    await app.screenshot('dashboard');
    await expectAccessible(page, 'dashboard');

    await page.getByRole('button', { name: '+ Attendance' }).click();
    await page.getByRole('button', { name: 'Capture & Recognize' }).waitFor();
    await page.waitForFunction(() => (document.querySelector('video')?.videoWidth ?? 0) > 0);
    await app.screenshot('face-recognition');
    await expectAccessible(page, 'face-recognition');
    await page.getByRole('button', { name: 'Capture & Recognize' }).click();

    await page.getByRole('heading', { name: 'Live Person Detected' }).waitFor();
    await page.getByRole('button', { name: 'CLOCK OUT' }).waitFor();
    await app.screenshot('result-dialog');
    await expectAccessible(page, 'result-dialog');
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({
      fields: ['collection_name', 'branch_id', 'threshold', 'file'],
      values: { collection_name: 'company-1', branch_id: 'branch-1', threshold: '80' },
      filename: 'recognition_capture.jpg',
      image: { width: 1280, height: 720 },
    });
    expect(sent[0].headers.accept).toBe('application/json');
    expect(sent[0].headers.authorization).toBeUndefined();

    await page.getByRole('button', { name: 'CLOCK OUT' }).click();
    await page.getByText('CLOCK OUT recorded successfully!').waitFor();
    await app.screenshot('success-dialog');
    await expectAccessible(page, 'success-dialog');
    const posts = app.bridge.callsTo('CustomRequest').filter(([, url]) => String(url).endsWith('/attendance'));
    expect(posts).toHaveLength(1);
    expect(JSON.parse(String(posts[0][2]))).toEqual({
      action_type: 'clock_out',
      method: 'PC',
      device_uuid: 'dev-1',
      location: 'Oslo, Oslo, Norway',
      department_uuid: 'dep-1',
    });
    await app.context.close();
  });

  it('kiosk: the liveness island loads on demand and, offline, ends in its error view', async () => {
    const app = await suite.open({
      storage: KIOSK,
      random: 0,
      handlers: {
        ...kioskHandlers,
        CreateTemporaryCredentials: () => ({
          data: { access_key_id: 'ASIAEXAMPLE', secret_access_key: 'example', session_token: 'token', region: 'us-east-1' },
        }),
        CreateLivenessSession: () => ({ data: { session_id: '7f0c7a5e-0000-4000-8000-000000000001' } }),
      },
    });
    const { page } = app;
    await page.getByRole('heading', { name: 'Harbour Office' }).waitFor();
    await page.getByText('Alan Turing').waitFor();
    await app.screenshot('kiosk-home');
    await expectAccessible(page, 'kiosk-home');
    expect(suite.server.served.some((p) => p.includes('livenessIsland'))).toBe(false);
    // What the kiosk's own parts measure; the detector's style sheets, once loaded, must leave them as they are.
    const measure = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.kiosk h1, .kiosk h2, .kiosk .rows li, .kiosk .time, .kiosk .people li')].map((el) => {
          const box = el.getBoundingClientRect();
          return `${el.tagName} ${box.width}x${box.height} ${getComputedStyle(el).lineHeight}`;
        }),
      );
    const before = await measure();

    await page.getByRole('button', { name: 'Start Attendance' }).click();
    await page.getByRole('heading', { name: 'Liveness Setup Failed' }).waitFor({ timeout: 45_000 });
    await app.screenshot('liveness-error');
    await expectAccessible(page, 'liveness-error');
    expect(suite.server.served.some((p) => p.includes('livenessIsland'))).toBe(true);
    expect(app.bridge.callsTo('SetCompanyUUID')).toEqual([['company-1']]);
    expect(app.bridge.callsTo('GetLivenessResult')).toEqual([]);
    const message = await page.locator('.liveness .muted').textContent();
    expect(message?.trim().length).toBeGreaterThan(0);
    await page.getByRole('button', { name: 'Close identity check' }).click();
    expect(await page.evaluate(() => [...document.styleSheets].some((s) => s.href?.includes('livenessIsland')))).toBe(true);
    expect(await measure()).toEqual(before);
    await app.context.close();
  });

  it('kiosk: a recognised colleague records an action through the core', async () => {
    const sent: RecognitionRequest[] = [];
    const app = await suite.open({
      storage: KIOSK,
      random: 0.9,
      handlers: kioskOfferingClockIn(() => ({ message: 'Welcome, Alan!' })),
    });
    const { page } = app;
    await page.route('**/dev-aws/api/v1/recognition', recognitionRoute('emp-2', sent));
    await page.getByRole('button', { name: 'Start Attendance' }).click();
    await page.getByRole('button', { name: 'Capture & Recognize' }).click();
    await page.getByRole('button', { name: 'CLOCK IN' }).waitFor();
    await app.screenshot('kiosk-result');
    await expectAccessible(page, 'kiosk-result');
    await page.getByRole('button', { name: 'CLOCK IN' }).click();
    await page.getByText('Welcome, Alan!').waitFor();
    await expectAccessible(page, 'kiosk-success');
    await page.getByRole('button', { name: 'Close' }).click();
    for (const [button, dialog, leave] of [
      ['Support', 'support-dialog', 'Close'],
      ['Exit Common Mode', 'exit-dialog', 'Cancel'],
    ]) {
      await page.getByRole('button', { name: button }).click();
      await page.getByRole('dialog').waitFor();
      await expectAccessible(page, dialog);
      await page.getByRole('dialog').getByRole('button', { name: leave, exact: true }).click();
    }
    expect(app.bridge.callsTo('PostCommonAttendance')).toEqual([
      ['emp-2', 'kiosk-dev', 'company-1', 'clock_in', 'Oslo, Oslo, Norway', ''],
    ]);
    expect(sent[0].values.collection_name).toBe('company-1');
    await app.context.close();
  });
});
