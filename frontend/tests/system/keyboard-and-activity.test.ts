// A working day by keyboard alone, against the real core and the simulator: every view it passes is audited with
// axe-core, a double press posts once, "Today's activity" shows what the core captured and then uploaded, and then the
// PC becomes a branch kiosk where a colleague records an attendance, still by keyboard.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { expectAccessible } from '../e2e/support/axe';
import { ACCOUNT, BRANCH_CODE } from './support/pages';
import { useSystem } from './support/system';

const system = useSystem();

/** What a screen reader would call the focused element: its label, else its text. */
function focusedName(page: Page): Promise<string> {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return '';
    const label = element.id ? document.querySelector(`label[for="${element.id}"]`)?.textContent : null;
    return (element.getAttribute('aria-label') ?? label ?? element.textContent ?? '').trim();
  });
}

/** Presses Tab until the focus is on the control called `name`. */
async function tabTo(page: Page, name: RegExp, limit = 40): Promise<void> {
  const seen: string[] = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const focused = await focusedName(page);
    if (name.test(focused)) return;
    seen.push(focused);
  }
  throw new Error(`Tab never reached ${name}; it went through ${JSON.stringify(seen)}`);
}

describe('by keyboard alone', () => {
  it('welcome, sign-in, "+ Attendance", the result dialog and one post after a double press', async () => {
    const { page } = system;
    await page.goto(system.core.pageUrl);
    await page.getByRole('heading', { name: 'Welcome to Quorvane' }).waitFor();
    await expectAccessible(page, 'system: welcome');
    await tabTo(page, /Individual Mode/);
    await page.keyboard.press('Enter');

    await page.getByRole('heading', { name: 'Sign In' }).waitFor();
    await expectAccessible(page, 'system: sign-in');
    await tabTo(page, /^Email$/);
    await page.keyboard.type(ACCOUNT.email);
    await tabTo(page, /^Password$/);
    await page.keyboard.type(ACCOUNT.password);
    await tabTo(page, /^Login$/);
    await page.keyboard.press('Enter');

    await page.getByText('Hello Alice Moreau').waitFor();
    const permissions = page.getByRole('dialog', { name: 'Permissions Required' });
    if (await permissions.isVisible()) {
      await expectAccessible(page, 'system: permission dialog');
      await page.keyboard.press('Escape');
    }
    await page.getByText('Ben Okafor').waitFor();
    await page.getByRole('button', { name: '+ Attendance' }).and(page.locator(':enabled')).waitFor();
    await expectAccessible(page, 'system: dashboard');

    await tabTo(page, /\+ Attendance/);
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Identity check' }).waitFor();
    await page.waitForFunction(() => (document.querySelector('video')?.videoWidth ?? 0) > 0);
    await expectAccessible(page, 'system: identity check');
    await tabTo(page, /Capture & Recognize/);
    await page.keyboard.press('Enter');

    await page.getByRole('heading', { name: 'Live Person Detected' }).waitFor();
    await page.getByRole('button', { name: /clock in/i }).waitFor();
    await expectAccessible(page, 'system: result dialog');
    await tabTo(page, /clock in/i);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');

    await page.getByText(/clock in recorded successfully/i).waitFor();
    await expectAccessible(page, 'system: success dialog');
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    const posts = await system.peers.sim.requestsTo('POST', '/at-dev/api/v5/attendance');
    expect(posts.map((p) => p.status)).toEqual([201]);
  });

  it('"Today\'s activity" shows a capture with its thumbnail, and after the sync shows it uploaded', async () => {
    const { page } = system;
    await system.core.waitForLine(/\[CAPTURE\] \d+ screenshot\(s\) saved/, { timeoutMs: 60_000 });
    await tabTo(page, /Today's activity/);
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: "Today's activity" }).waitFor();

    // The core captures every few seconds and syncs every ten here: take a row that is still on the PC.
    const waiting = page
      .getByTestId('activity-row')
      .filter({ hasText: 'Not uploaded yet' })
      .filter({ has: page.getByRole('img', { name: /^Screenshot taken at/ }) })
      .first();
    await waiting.waitFor({ timeout: 60_000 });
    const captured = await waiting.evaluate((row) => ({
      at: row.querySelector('time')!.getAttribute('datetime'),
      thumbnail: row.querySelector('img')!.getAttribute('src'),
    }));
    expect(captured.thumbnail).toMatch(/^data:image\/(jpeg|png);base64,/);
    await expectAccessible(page, "system: today's activity");

    const sameRow = page.getByTestId('activity-row').filter({ has: page.locator(`time[datetime="${captured.at}"]`) });
    await sameRow.getByText('Uploaded', { exact: true }).waitFor({ timeout: 90_000 });
  });

  it('signs out, sets the PC up as a kiosk and records a colleague there, focus never on the page body', async () => {
    const { page } = system;
    const daniel = 'e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f604';
    await tabTo(page, /Back to Dashboard/);
    await page.keyboard.press('Enter');
    await page.getByText('Hello Alice Moreau').waitFor();
    expect(await focusedName(page)).toBe('Hello Alice Moreau');
    // The heading is inside the profile button, so that button is one step back.
    await page.keyboard.press('Shift+Tab');
    expect(await focusedName(page)).toMatch(/^Hello Alice Moreau/);
    await page.keyboard.press('Enter');
    await tabTo(page, /Logout/);
    await page.keyboard.press('Enter');

    await page.getByRole('heading', { name: 'Welcome to Quorvane' }).waitFor();
    expect(await focusedName(page)).toBe('Welcome to Quorvane');
    await tabTo(page, /Common Mode/);
    await page.keyboard.press('Enter');
    await page.getByLabel('Branch Code').waitFor();
    await tabTo(page, /^Branch Code$/);
    await page.keyboard.type(BRANCH_CODE);
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Branch Verified' }).waitFor();
    await expectAccessible(page, 'system: branch details');
    await tabTo(page, /^Continue$/);
    await page.keyboard.press('Enter');

    await page.getByRole('heading', { name: 'Head Office' }).waitFor();
    await page.getByText('Ben Okafor').waitFor();
    await expectAccessible(page, 'system: kiosk home');
    await system.peers.sim.post('recognition', { employee_uuid: daniel });
    await tabTo(page, /Start Attendance/);
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Identity check' }).waitFor();
    await page.waitForFunction(() => (document.querySelector('video')?.videoWidth ?? 0) > 0);
    await tabTo(page, /Capture & Recognize/);
    await page.keyboard.press('Enter');

    await page.getByRole('button', { name: /clock in/i }).waitFor();
    await expectAccessible(page, 'system: kiosk result');
    await tabTo(page, /clock in/i);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.getByText(/clock in recorded successfully/i).waitFor();
    await expectAccessible(page, 'system: kiosk success');
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await focusedName(page)).toBe('Start Attendance');

    const posts = await system.peers.sim.requestsTo('POST', '/at-dev/api/v5/attendance/kiosk');
    expect(posts.map((p) => [p.status, (p.body as { employee_uuid?: string }).employee_uuid])).toEqual([[201, daniel]]);
  });
});
