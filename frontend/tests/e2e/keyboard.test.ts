// Hands on the keyboard: where the focus is after each press, through the kiosk and through sign-in.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { deferred } from '../support/deferred';
import { EMPLOYEES, KIOSK, kioskOfferingClockIn, recognitionRoute, signInServers } from './support/fixtures';
import { useServedApp } from './support/suite';

const suite = useServedApp();

/** The focused element, as a person hears it: its tag and its text. */
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement!;
    return `${el.tagName.toLowerCase()}: ${(el.textContent ?? '').trim()}`;
  });

const TOKEN = 'x.eyJuYW1lIjoiR3JhY2UgSG9wcGVyIiwiZXhwIjo0MDAwMDAwMDAwfQ.y';

describe('the keyboard', () => {
  it('kiosk: focus stays on each pressed button while it works and comes back to "Start Attendance"', async () => {
    const answer = deferred<unknown>();
    const app = await suite.open({
      storage: KIOSK,
      random: 0.9,
      handlers: kioskOfferingClockIn(() => answer.promise),
    });
    const { page } = app;
    await page.route('**/dev-aws/api/v1/recognition', recognitionRoute('emp-2', []));
    await page.getByText('Alan Turing').waitFor();
    expect(await focused(page)).toBe('h1: Harbour Office');

    await page.getByRole('button', { name: 'Start Attendance' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Capture & Recognize' }).waitFor();
    expect(await focused(page)).toMatch(/^div: /);
    await page.getByRole('button', { name: 'Capture & Recognize' }).focus();
    await page.keyboard.press('Enter');

    const clockIn = page.getByRole('button', { name: 'CLOCK IN' });
    await clockIn.waitFor();
    await clockIn.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Posting...' }).waitFor();
    expect(await focused(page)).toBe('button: Posting...');
    // Another Enter on the busy button posts nothing more, and the dialog stays.
    await page.keyboard.press('Enter');
    answer.resolve({ message: 'Welcome, Alan!' });
    await page.getByText('Welcome, Alan!').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await focused(page)).toBe('button: Start Attendance');
    expect(app.bridge.callsTo('PostCommonAttendance')).toHaveLength(1);
    expect(app.bridge.callsTo('PostCommonAttendance')[0][0]).toBe('emp-2');
    await app.context.close();
  });

  it('sign-in: each screen takes the focus on its heading; Enter in the password signs in once', async () => {
    const app = await suite.open({
      handlers: {
        CustomRequest: signInServers(TOKEN, { ...EMPLOYEES[2], branch_uuid: 'branch-1' }),
        // Screen capture not yet allowed: the sign-in ends in the permission dialog.
        CheckScreenCapturePermission: () => false,
        CheckDeviceRegistration: () => ({ data: { uuid: 'dev-1' } }),
        GetLocation: () => ({ loc: '59.91,10.75', city: 'Oslo', region: 'Oslo', country: 'Norway' }),
      },
    });
    const { page } = app;
    await page.getByRole('heading', { name: 'Welcome to Quorvane' }).waitFor();
    expect(await focused(page)).toBe('h1: Welcome to Quorvane');
    await page.getByRole('button', { name: /Individual Mode/ }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Sign In' }).waitFor();
    expect(await focused(page)).toBe('h1: Sign In');

    await page.getByLabel('Email').fill('grace@example.com');
    await page.getByLabel('Password', { exact: true }).fill('cobol');
    await page.getByLabel('Password', { exact: true }).press('Enter');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Permissions Required' }).waitFor();
    // The dialog opens before the sign-in has finished; the dashboard comes behind it.
    await page.getByRole('heading', { name: 'Hello Grace Hopper' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await focused(page)).toBe('h1: Hello Grace Hopper');
    const signIns = app.bridge.callsTo('CustomRequest').filter(([, url]) => String(url).endsWith('/sign-in/email'));
    expect(signIns).toHaveLength(1);

    // The next Tab starts on the dashboard, not on a dialog's close button.
    await page.keyboard.press('Tab');
    expect(await focused(page)).not.toMatch(/^body/);
    expect(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'))).toBe(false);
    await app.context.close();
  });
});
