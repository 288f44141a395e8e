// The screens and dialogs that the other browser tests do not pass through, audited with axe-core.
import { describe, it } from 'vitest';
import { expectAccessible } from './support/axe';
import { signInServers } from './support/fixtures';
import { useServedApp } from './support/suite';

const suite = useServedApp();

const TOKEN = 'x.eyJuYW1lIjoiR3JhY2UgSG9wcGVyIiwiZXhwIjo0MDAwMDAwMDAwfQ.y';
const PROFILE = {
  uuid: 'emp-1',
  first_name: 'Grace',
  last_name: 'Hopper',
  code: 'EMP-7',
  email: 'grace@example.com',
  branch: { uuid: 'branch-1', name: 'Harbour Office', timezone: 'Europe/Oslo' },
  company_uuid: 'company-1',
};
// A 1 × 1 PNG, as the core hands a screenshot to the page.
const PIXEL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

describe('accessibility of the remaining views', () => {
  it('permission, close and profile views, and "Today\'s activity", have no serious finding', async () => {
    const app = await suite.open({
      handlers: {
        CustomRequest: signInServers(TOKEN, PROFILE),
        // Screen capture not yet allowed: the sign-in ends in the permission dialog.
        CheckScreenCapturePermission: () => false,
        CheckDeviceRegistration: () => ({ data: { uuid: 'dev-1' } }),
        GetLocation: () => ({ loc: '59.91,10.75', city: 'Oslo', region: 'Oslo', country: 'Norway' }),
        GetEmployeeAnalytics: () => ({ data: { today_summary: { attendance: { current_status: 'Working' } } } }),
        GetRecentActivities: () => [
          {
            id: 3,
            timestamp: new Date().toISOString(),
            app_title: 'Quarterly report - Writer',
            app_usage: '{"Quarterly report - Writer":120}',
            key_presses: 240,
            mouse_clicks: 18,
            idle_time: 4,
            screenshot_url: '/home/grace/.qv-desktop/screenshots/shot_1_display_0.png',
            is_uploaded: false,
            upload_status: 'pending',
          },
        ],
        ReadScreenshotAsBase64: () => PIXEL,
      },
    });
    const { page } = app;
    await page.getByRole('button', { name: /Individual Mode/ }).click();
    await page.getByLabel('Email').fill('grace@example.com');
    await page.getByLabel('Password', { exact: true }).fill('cobol');
    await page.getByRole('button', { name: 'Login' }).click();
    await page.getByRole('dialog', { name: 'Permissions Required' }).waitFor();
    await expectAccessible(page, 'permission-dialog');
    await page.keyboard.press('Escape');
    await page.getByText('Hello Grace Hopper').waitFor();

    await app.emit('close:confirmation', null);
    await page.getByRole('dialog', { name: 'Close Application' }).waitFor();
    await expectAccessible(page, 'close-dialog');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: /Hello Grace Hopper/ }).click();
    await page.getByText('EMP-7').waitFor();
    await expectAccessible(page, 'profile');
    await page.getByRole('button', { name: '← Back to Dashboard' }).click();

    await page.getByRole('button', { name: "Today's activity" }).click();
    await page.getByRole('img', { name: /^Screenshot taken at/ }).waitFor();
    await app.screenshot('todays-activity');
    await expectAccessible(page, 'todays-activity');
    await app.context.close();
  });
});
