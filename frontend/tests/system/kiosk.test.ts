import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { saveScreenshot, type BrowserSession } from '../e2e/support/browser';
import { BRANCH_CODE, openBrowser } from './support/pages';
import { Core, Peers, type SimRequest } from './support/stack';

const DANIEL = { uuid: 'e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f604', department: 'd2b5d8f1-3c60-4ba9-84d7-1fa09e8b7c62' };
const COMPANY = '6f1c2a9e-3b47-4d8a-9c15-2e7b80d4a1f3';

let peers: Peers;
let core: Core;
let chromium: BrowserSession;
let page: Page;

beforeAll(async () => {
  peers = await Peers.start();
  core = new Core(peers);
  await core.start();
  const browser = await openBrowser();
  chromium = browser.chromium;
  page = await browser.context.newPage();
});

afterAll(async () => {
  await chromium?.close();
  if (core) await core.quit().catch(() => undefined);
  await peers?.stop();
});

async function kioskHomeShown() {
  await page.getByRole('heading', { name: 'Head Office' }).waitFor();
  await page.getByText(/^\d{2}:\d{2}:\d{2}$/).waitFor();
  await page.getByText('Ben Okafor').waitFor();
}

describe('a branch kiosk', () => {
  let kioskDevice = '';

  it('verifies the branch code, registers the kiosk and opens the kiosk home', async () => {
    await page.goto(core.pageUrl);
    await page.getByRole('button', { name: /Common Mode/ }).click();
    await page.getByLabel('Branch Code').fill(BRANCH_CODE);
    await page.getByLabel('Branch Code').press('Enter');
    await page.getByRole('heading', { name: 'Branch Verified' }).waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    await kioskHomeShown();
    await saveScreenshot(page, 'system-kiosk-home');

    const devices = await peers.sim.inspect<{ uuid: string; category: string; integration_status: string }[]>('devices');
    expect(devices.map((d) => [d.category, d.integration_status])).toEqual([['COMMON', 'APPROVED']]);
    kioskDevice = devices[0].uuid;
  });

  it("posts a recognised colleague's clock-in as a kiosk attendance", async () => {
    await peers.sim.post('recognition', { employee_uuid: DANIEL.uuid });
    await page.getByRole('button', { name: 'Start Attendance' }).click();
    await page.getByRole('button', { name: 'Capture & Recognize' }).click();
    await page.getByRole('button', { name: /clock in/i }).click();
    await page.getByText(/clock in recorded successfully/i).waitFor();

    const posts = (await peers.sim.requests()).filter((r: SimRequest) => r.path === '/at-dev/api/v5/attendance/kiosk');
    expect(posts.map((p) => [p.status, p.body])).toEqual([
      [
        201,
        {
          action_type: 'clock_in',
          company_uuid: COMPANY,
          department_uuid: DANIEL.department,
          device_uuid: kioskDevice,
          employee_uuid: DANIEL.uuid,
          location: 'Mitte, Berlin, Germany',
          method: 'Kiosk',
        },
      ],
    ]);
  });

  it('never captures the screen of a kiosk', async () => {
    await core.waitForLine(/\[CAPTURE\] Skipping screenshot - common mode active/, { timeoutMs: 60_000 });
    expect(core.output()).not.toMatch(/\[CAPTURE\] Screenshot capture started/);
    expect(core.screenshotFiles()).toEqual([]);
  });

  it('comes back as the kiosk after a restart', async () => {
    expect(await core.quit()).toBe(0);
    await core.start();
    await core.waitForLine(/\[MONITOR\] Common mode enabled - Screenshot capture disabled/);
    await page.goto(core.pageUrl);
    await kioskHomeShown();
  });
});
