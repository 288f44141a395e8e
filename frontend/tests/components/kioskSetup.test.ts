import { fireEvent } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { fail } from '../support/bridge-double';
import { startApp } from '../support/shell';

const DETAILS = {
  data: { uuid: 'branch-1', name: 'Harbour Office', code: 'Ab3xY9', location: 'Pier 4', company_uuid: 'company-1' },
};

async function openBranchCode(handlers: Record<string, (...a: any[]) => unknown> = {}) {
  const app = await startApp({ GetBranchDetails: () => DETAILS, ...handlers });
  await fireEvent.click(app.screen.getByRole('button', { name: /Common Mode/ }));
  // The set-up is a chunk of its own, loaded on the first visit.
  await app.screen.findByLabelText('Branch Code', {}, { timeout: 10_000 });
  return app;
}

async function enterCode(app: Awaited<ReturnType<typeof openBranchCode>>, code: string) {
  const input = app.screen.getByLabelText('Branch Code');
  await fireEvent.input(input, { target: { value: code } });
  // What Enter in the field does in a browser (jsdom has no implicit submission; the browser tests press Enter).
  await fireEvent.submit(input.closest('form')!);
}

describe('branch code', () => {
  it.each(['Ab3xY', 'Ab3xY9Z', 'Ab-xY9', 'Ab3 Y9', 'Äb3xY9'])('refuses %j before any call', async (code) => {
    const app = await openBranchCode();
    await enterCode(app, code);
    expect(app.screen.getByRole('alert')).toHaveTextContent(
      'Branch code must be exactly 6 characters (letters and numbers)',
    );
    expect(app.bridge.callsTo('GetBranchDetails')).toEqual([]);
    expect(app.bridge.callsTo('SetCommonMode')).toEqual([]);
  });

  it('accepts six letters and digits in mixed case, then switches the core to common mode', async () => {
    const app = await openBranchCode();
    await enterCode(app, 'Ab3xY9');
    expect(await app.screen.findByRole('heading', { name: 'Branch Verified' })).toBeInTheDocument();
    expect(app.bridge.callsTo('GetBranchDetails')).toEqual([['Ab3xY9']]);
    expect(app.bridge.callsTo('SetCommonMode')).toEqual([[true]]);
    expect(app.screen.getByText('Harbour Office')).toBeInTheDocument();
    expect(app.screen.getByText('Pier 4')).toBeInTheDocument();
  });

  it('shows the failure of an unknown code', async () => {
    const app = await openBranchCode({ GetBranchDetails: () => fail('branch not found') });
    await enterCode(app, 'ZZZZZZ');
    expect(await app.screen.findByRole('alert')).toHaveTextContent('branch not found');
  });

  it('"← Back" leads to the sign-in screen', async () => {
    const app = await openBranchCode();
    await fireEvent.click(app.screen.getByRole('button', { name: '← Back' }));
    expect(app.screen.getByRole('heading', { name: 'Sign In' })).toBeInTheDocument();
  });
});

describe('branch details and kiosk registration', () => {
  async function verified(registerAnswers: unknown[]) {
    const app = await openBranchCode({ RegisterCommonDevice: () => registerAnswers.shift() });
    await enterCode(app, 'Ab3xY9');
    await fireEvent.click(await app.screen.findByRole('button', { name: 'Continue' }));
    return app;
  }

  it('a pending answer shows the pending view; "Reload Status" answered APPROVED opens the kiosk home', async () => {
    const app = await verified([
      { data: { integration_status: 'PENDING', device_name: 'Harbour Office' } },
      { data: { integration_status: 'APPROVED', uuid: 'kiosk-dev', device_name: 'Harbour Office', employee_uuid: 'e-k' } },
    ]);
    expect(await app.screen.findByRole('heading', { name: 'Registration Request Sent' })).toBeInTheDocument();
    expect(app.screen.getByText('Pending Approval')).toBeInTheDocument();
    expect(localStorage.getItem('commonModeDevice')).toBeNull();

    await fireEvent.click(app.screen.getByRole('button', { name: 'Reload Status' }));
    expect(await app.screen.findByRole('heading', { name: 'Harbour Office' })).toBeInTheDocument();
    expect(app.screen.getByRole('button', { name: 'Start Attendance' })).toBeInTheDocument();
    expect(app.bridge.callsTo('RegisterCommonDevice')).toEqual([
      ['Harbour Office', 'AA:BB:CC:DD:EE:FF', 'branch-1', 'company-1', 'windows'],
      ['Harbour Office', 'AA:BB:CC:DD:EE:FF', 'branch-1', 'company-1', 'windows'],
    ]);
    const record = JSON.parse(localStorage.getItem('commonModeDevice')!);
    expect(record).toEqual({
      device_uuid: 'kiosk-dev',
      device_name: 'Harbour Office',
      device_code: 'AA:BB:CC:DD:EE:FF',
      employee_uuid: 'e-k',
      branch_uuid: 'branch-1',
      branch_code: 'Ab3xY9',
      company_uuid: 'company-1',
      branch_name: 'Harbour Office',
      integration_status: 'APPROVED',
      registered_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
    });
  });

  it('a rejected answer stays on the view with the rejection text', async () => {
    const app = await verified([{ integration_status: 'REJECTED' }]);
    expect(await app.screen.findByRole('alert')).toHaveTextContent(
      'Device registration request has been rejected. Please contact your administrator.',
    );
    expect(app.screen.getByRole('heading', { name: 'Branch Verified' })).toBeInTheDocument();
  });

  it('"Close" on the pending view without approval returns to the welcome screen and leaves common mode', async () => {
    const app = await verified([{ data: { integration_status: 'PENDING' } }]);
    await fireEvent.click(await app.screen.findByRole('button', { name: 'Close' }));
    expect(app.screen.getByRole('heading', { name: 'Welcome to Quorvane' })).toBeInTheDocument();
    expect(app.bridge.callsTo('SetCommonMode')).toEqual([[true], [false]]);
    await fireEvent.click(app.screen.getByRole('button', { name: /Common Mode/ }));
    expect(await app.screen.findByLabelText('Branch Code', {}, { timeout: 10_000 })).toBeInTheDocument();
  });

  it('details without the identifiers fail before registering', async () => {
    const app = await openBranchCode({ GetBranchDetails: () => ({ data: { name: 'Nowhere' } }) });
    await enterCode(app, 'Ab3xY9');
    await fireEvent.click(await app.screen.findByRole('button', { name: 'Continue' }));
    expect(await app.screen.findByRole('alert')).toHaveTextContent('Branch UUID or Company UUID not found in branch details');
    expect(app.bridge.callsTo('RegisterCommonDevice')).toEqual([]);
  });
});
