import { describe, expect, it } from 'vitest';
import { expectAccessible } from './support/axe';
import { useServedApp } from './support/suite';

const suite = useServedApp();

const BRANCH = {
  data: { uuid: 'branch-1', name: 'Harbour Office', code: 'Ab3xY9', location: 'Pier 4, Oslo', company: 'Nordlys AS', company_uuid: 'c-1' },
};

describe('onboarding in Chromium', () => {
  it('loads one script and one stylesheet, and not the liveness chunk, at start-up', async () => {
    const app = await suite.open();
    await app.page.getByRole('heading', { name: 'Welcome to Quorvane' }).waitFor();
    expect(await app.page.title()).toBe('qv-desktop');
    const assets = suite.server.served.filter((p) => p.startsWith('/assets/'));
    expect(assets.filter((p) => p.endsWith('.js'))).toHaveLength(1);
    expect(assets.filter((p) => p.endsWith('.css'))).toHaveLength(1);
    expect(assets.some((p) => p.includes('livenessIsland'))).toBe(false);
    await app.context.close();
  });

  it('welcome → sign-in → welcome → branch code → branch details render', async () => {
    const app = await suite.open({ handlers: { GetBranchDetails: () => BRANCH } });
    const { page } = app;
    await page.getByRole('heading', { name: 'Welcome to Quorvane' }).waitFor();
    await app.screenshot('welcome');
    await expectAccessible(page, 'welcome');

    await page.getByRole('button', { name: /Individual Mode/ }).click();
    await page.getByRole('heading', { name: 'Sign In' }).waitFor();
    await page.getByRole('button', { name: 'Login' }).click();
    await page.getByText('Please enter credentials').waitFor();
    await app.screenshot('sign-in');
    await expectAccessible(page, 'sign-in');

    await page.getByRole('button', { name: '← Back' }).click();
    await page.getByRole('button', { name: /Common Mode/ }).click();
    await page.getByLabel('Branch Code').fill('Ab3xY9');
    await app.screenshot('branch-code');
    await expectAccessible(page, 'branch-code');
    await page.getByLabel('Branch Code').press('Enter');
    await page.getByRole('heading', { name: 'Branch Verified' }).waitFor();
    await expect(page.getByText('Nordlys AS').isVisible()).resolves.toBe(true);
    await app.screenshot('branch-details');
    await expectAccessible(page, 'branch-details');
    expect(app.bridge.callsTo('SetCommonMode')).toEqual([[true]]);
    await app.context.close();
  });

  it('signs in through the request proxy and lands on the dashboard', async () => {
    const app = await suite.open({
      handlers: {
        CustomRequest: (method: string, url: string) => {
          if (url.endsWith('/sign-in/email')) return { ok: true, status: 200, data: { token: 'SIGNIN' }, headers: {} };
          if (url.endsWith('/auth/token')) return { ok: true, status: 200, data: { accessToken: 'x.eyJuYW1lIjoiR3JhY2UifQ.y' } };
          return { ok: false, status: 404, text: `${method} ${url}` };
        },
        CheckDeviceRegistration: () => ({ data: { uuid: 'dev-1' } }),
        GetLocation: () => ({ loc: '59.91,10.75', city: 'Oslo', region: 'Oslo', country: 'Norway' }),
      },
    });
    const { page } = app;
    await page.getByRole('button', { name: /Individual Mode/ }).click();
    await page.getByLabel('Email').fill('grace@example.com');
    await page.getByLabel('Password', { exact: true }).fill('secret');
    await page.getByRole('button', { name: 'Login' }).click();
    await page.getByText('Hello Grace').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('refreshToken'))).toBe('SIGNIN');
    await app.context.close();
  });
});
