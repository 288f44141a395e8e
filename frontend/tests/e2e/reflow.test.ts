// Every screen and dialog at 200 % page zoom in the smallest window (half its CSS pixels each way): nothing may be
// left out of reach, and axe finds nothing serious there either.
import type { Page } from 'playwright-core';
import { describe, it } from 'vitest';
import { expectAccessible } from './support/axe';
import { ANALYTICS, EMPLOYEES, KIOSK, OSLO, SESSION, kioskHandlers, recognitionRoute } from './support/fixtures';
import { expectReflow } from './support/reflow';
import { useServedApp } from './support/suite';

const suite = useServedApp();
const ZOOM = 2;

const BRANCH = {
  data: { uuid: 'branch-1', name: 'Harbour Office', code: 'Ab3xY9', location: 'Pier 4, Oslo', company: 'Nordlys AS', company_uuid: 'c-1' },
};

/** A step of a walk: how to get to a view, then the checks on it. */
type Step = [view: string, reach: (page: Page) => Promise<unknown>];

async function walk(page: Page, steps: Step[]) {
  for (const [view, reach] of steps) {
    await reach(page);
    await expectReflow(page, `${view} @200%`);
    await expectAccessible(page, `${view} @200%`);
  }
}

describe('reflow at 200 % zoom in the smallest window', () => {
  it('welcome, sign-in, branch code, branch details and the pending view', async () => {
    const app = await suite.open({
      zoom: ZOOM,
      handlers: { GetBranchDetails: () => BRANCH, RegisterCommonDevice: () => ({ data: { integration_status: 'PENDING' } }) },
    });
    await walk(app.page, [
      ['welcome', (p) => p.getByRole('heading', { name: 'Welcome to Quorvane' }).waitFor()],
      [
        'sign-in',
        async (p) => {
          await p.getByRole('button', { name: /Individual Mode/ }).click();
          await p.getByRole('button', { name: 'Login' }).click();
          await p.getByText('Please enter credentials').waitFor();
        },
      ],
      [
        'branch-code',
        async (p) => {
          await p.getByRole('button', { name: 'Enter Common Mode' }).click();
          await p.getByLabel('Branch Code').fill('Ab3xY9');
        },
      ],
      [
        'branch-details',
        async (p) => {
          await p.getByLabel('Branch Code').press('Enter');
          await p.getByRole('heading', { name: 'Branch Verified' }).waitFor();
        },
      ],
      [
        'branch-pending',
        async (p) => {
          await p.getByRole('button', { name: 'Continue' }).click();
          await p.getByRole('heading', { name: 'Registration Request Sent' }).waitFor();
        },
      ],
    ]);
    await app.context.close();
  });

  it('dashboard, its result and success dialogs, close dialog, profile and "Today\'s activity"', async () => {
    const app = await suite.open({
      zoom: ZOOM,
      storage: SESSION,
      random: 0.9,
      handlers: {
        GetLocation: () => OSLO,
        CheckDeviceRegistration: () => ({ data: [{ uuid: 'dev-1' }] }),
        GetEmployeeAnalytics: () => ANALYTICS,
        GetEmployeeList: () => ({ data: EMPLOYEES }),
        GetAvailableActions: () => ({ data: { available_actions: ['start_break', 'clock_out'] } }),
        CustomRequest: () => ({ ok: true, status: 201, data: {} }),
        GetRecentActivities: () => [],
      },
    });
    await app.page.route('**/dev-aws/api/v1/recognition', recognitionRoute('emp-1', []));
    await walk(app.page, [
      ['dashboard', (p) => p.getByText('Alan Turing').waitFor()],
      [
        'result-dialog',
        async (p) => {
          await p.getByRole('button', { name: '+ Attendance' }).click();
          await p.getByRole('button', { name: 'Capture & Recognize' }).click();
          await p.getByRole('button', { name: 'CLOCK OUT' }).waitFor();
        },
      ],
      [
        'success-dialog',
        async (p) => {
          await p.getByRole('button', { name: 'CLOCK OUT' }).click();
          await p.getByText('CLOCK OUT recorded successfully!').waitFor();
        },
      ],
      [
        'close-dialog',
        async (p) => {
          await p.getByRole('button', { name: 'OK' }).click();
          await app.emit('close:confirmation', null);
          await p.getByRole('dialog', { name: 'Close Application' }).waitFor();
        },
      ],
      [
        'profile',
        async (p) => {
          await p.keyboard.press('Escape');
          await p.getByRole('button', { name: /Hello Ada Lovelace/ }).click();
          await p.getByRole('heading', { name: 'Personal Information' }).waitFor();
        },
      ],
      [
        'todays-activity',
        async (p) => {
          await p.getByRole('button', { name: '← Back to Dashboard' }).click();
          await p.getByRole('button', { name: "Today's activity" }).click();
          await p.getByText('Nothing recorded today.').waitFor();
        },
      ],
    ]);
    await app.context.close();
  });

  it('kiosk home, identity check, result, success, support and exit dialogs', async () => {
    const app = await suite.open({
      zoom: ZOOM,
      storage: KIOSK,
      random: 0.9,
      handlers: {
        ...kioskHandlers,
        GetAvailableActions: () => ({ data: { available_actions: ['clock_in', 'start_break'] } }),
        PostCommonAttendance: () => ({ message: 'Welcome, Alan!' }),
      },
    });
    await app.page.route('**/dev-aws/api/v1/recognition', recognitionRoute('emp-2', []));
    const closeDialog = (p: Page) => p.getByRole('dialog').getByRole('button', { name: /Close|Cancel/ }).first().click();
    await walk(app.page, [
      ['kiosk-home', (p) => p.getByText('Alan Turing').waitFor()],
      [
        'identity-check',
        async (p) => {
          await p.getByRole('button', { name: 'Start Attendance' }).click();
          await p.getByRole('button', { name: 'Capture & Recognize' }).waitFor();
        },
      ],
      [
        'kiosk-result',
        async (p) => {
          await p.getByRole('button', { name: 'Capture & Recognize' }).click();
          await p.getByRole('button', { name: 'START BREAK' }).waitFor();
        },
      ],
      [
        'kiosk-success',
        async (p) => {
          await p.getByRole('button', { name: 'CLOCK IN' }).click();
          await p.getByText('Welcome, Alan!').waitFor();
        },
      ],
      [
        'support-dialog',
        async (p) => {
          await closeDialog(p);
          await p.getByRole('button', { name: 'Support' }).click();
          await p.getByRole('dialog', { name: 'Support' }).waitFor();
        },
      ],
      [
        'exit-dialog',
        async (p) => {
          await closeDialog(p);
          await p.getByRole('button', { name: 'Exit Common Mode' }).click();
          await p.getByRole('dialog', { name: 'Exit Common Mode?' }).waitFor();
        },
      ],
    ]);
    await app.context.close();
  });
});
