import { describe, expect, it } from 'vitest';
import { saveScreenshot } from '../e2e/support/browser';
import { BRANCH_CODE } from './support/pages';
import { useSystem } from './support/system';

const DANIEL = { uuid: 'e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f604', department: 'd2b5d8f1-3c60-4ba9-84d7-1fa09e8b7c62' };
const COMPANY = '6f1c2a9e-3b47-4d8a-9c15-2e7b80d4a1f3';

const system = useSystem();

async function kioskHomeShown() {
  await system.page.getByRole('heading', { name: 'Head Office' }).waitFor();
  await system.page.getByText(/^\d{2}:\d{2}:\d{2}$/).waitFor();
  await system.page.getByText('Ben Okafor').waitFor();
}

describe('a branch kiosk', () => {
  let kioskDevice = '';

  it('verifies the branch code, registers the kiosk and opens the kiosk home', async () => {
    await system.page.goto(system.core.pageUrl);
    await system.page.getByRole('button', { name: /Common Mode/ }).click();
    await system.page.getByLabel('Branch Code').fill(BRANCH_CODE);
    await system.page.getByLabel('Branch Code').press('Enter');
    await system.page.getByRole('heading', { name: 'Branch Verified' }).waitFor();
    await system.page.getByRole('button', { name: 'Continue' }).click();
    await kioskHomeShown();
    await saveScreenshot(system.page, 'system-kiosk-home');

    type Device = { uuid: string; category: string; integration_status: string };
    const devices = await system.peers.sim.inspect<Device[]>('devices');
    expect(devices.map((d) => [d.category, d.integration_status])).toEqual([['COMMON', 'APPROVED']]);
    kioskDevice = devices[0].uuid;
  });

  it("posts a recognised colleague's clock-in as a kiosk attendance", async () => {
    await system.peers.sim.post('recognition', { employee_uuid: DANIEL.uuid });
    await system.page.getByRole('button', { name: 'Start Attendance' }).click();
    await system.page.getByRole('button', { name: 'Capture & Recognize' }).click();
    await system.page.getByRole('button', { name: /clock in/i }).click();
    await system.page.getByText(/clock in recorded successfully/i).waitFor();

    const posts = await system.peers.sim.requestsTo('POST', '/at-dev/api/v5/attendance/kiosk');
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
    await system.core.waitForLine(/\[CAPTURE\] Skipping screenshot - common mode active/, { timeoutMs: 60_000 });
    expect(system.core.output()).not.toMatch(/\[CAPTURE\] Screenshot capture started/);
    expect(system.core.screenshotFiles()).toEqual([]);
  });

  it('comes back as the kiosk after a restart', async () => {
    expect(await system.core.quit()).toBe(0);
    await system.core.start();
    await system.core.waitForLine(/\[MONITOR\] Common mode enabled - Screenshot capture disabled/);
    await system.page.goto(system.core.pageUrl);
    await kioskHomeShown();
  });
});
