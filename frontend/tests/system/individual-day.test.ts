import { existsSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { saveScreenshot } from '../e2e/support/browser';
import { recordAction, signIn } from './support/pages';
import { eventually } from './support/stack';
import { useSystem } from './support/system';

interface ScreenshotRecord {
  day_identifier: string;
  screen_urls: string[];
}

interface Row {
  id: number;
  upload_status: string;
  screen_paths: string;
  day_identifier: string;
}

// Tokens that always fall inside the core's renewal margin, so each sync pass renews silently.
const system = useSystem({ tokenLifetimeSeconds: 300 });

const footerStatus = (status: string) => system.page.getByText(new RegExp(`^(✓ )?${status}$`, 'i'));

async function dismissSuccess(action: RegExp) {
  await system.page.getByText(action).waitFor();
  await system.page.getByRole('button', { name: 'OK' }).click();
}

describe('an individual working day', () => {
  it('signs in, registers the PC and shows the analytics', async () => {
    await system.page.goto(system.core.pageUrl);
    await signIn(system.page);
    await system.page.getByText('Hello Alice Moreau').waitFor();
    await system.page.getByText('Ben Okafor').waitFor();
    await footerStatus('disabled').waitFor();

    const devices = await system.peers.sim.inspect<{ category: string }[]>('devices');
    expect(devices.map((d) => d.category)).toEqual(['PERSONAL']);
    expect(system.core.screenshotFiles()).toEqual([]);
  });

  it('clocks in after face recognition; the next analytics carry the day and open the capture gate', async () => {
    await recordAction(system.page, /clock in/i);
    await dismissSuccess(/clock in recorded successfully/i);
    const posts = await system.peers.sim.requestsTo('POST', '/at-dev/api/v5/attendance');
    expect(posts.map((p) => p.status)).toEqual([201]);

    await system.page.getByText('Clock In Status').waitFor();
    await system.core.waitForLine(/\[MONITOR\] Attendance status 'Working', Day ID set/);
    await system.core.waitForLine(/\[CAPTURE\] 2 screenshot\(s\) saved/);
  });

  it('syncs the captures: shrunk images in the store, a record at the service, the local files gone', async () => {
    await footerStatus('active').waitFor({ timeout: 60_000 });
    await saveScreenshot(system.page, 'system-individual-active');
    const synced = await eventually('a synced row', () => {
      const rows = system.core.query<Row>(
        "SELECT id, upload_status, screen_paths, day_identifier FROM activities WHERE upload_status = 'success'",
      );
      return rows.length > 0 ? rows : undefined;
    });
    const records = await system.peers.sim.inspect<ScreenshotRecord[]>('screenshots');
    expect(records.length).toBeGreaterThanOrEqual(synced.length);
    for (const row of synced) {
      expect(row.day_identifier).toBe(records[0].day_identifier);
      for (const path of JSON.parse(row.screen_paths) as string[]) expect(existsSync(path), path).toBe(false);
    }
    const record = records[0];
    // Two displays under the test's X server: one shrunk screenshot of each.
    expect(record.screen_urls).toHaveLength(2);
    for (const url of record.screen_urls) {
      const object = await system.peers.store.fetchPublic(url);
      expect(object.status, url).toBe(200);
      expect(object.headers.get('content-type')).toBe('image/png');
      const png = Buffer.from(await object.arrayBuffer());
      expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([1152, 648]);
    }
  });

  it('renews the expiring access token without the user noticing', async () => {
    await system.core.waitForLine(/\[SYNC\] Silent token refresh successful/);
    const exchanges = await system.peers.sim.requestsTo('GET', '/api/v1/auth/token');
    // The sign-in's own exchange, then at least one renewal by the system.core.
    expect(exchanges.length).toBeGreaterThanOrEqual(2);
    expect(exchanges.every((r) => r.status === 200)).toBe(true);
    expect(await system.page.getByText('Hello Alice Moreau').isVisible()).toBe(true);
  });

  it('clocks out, which closes the capture gate', async () => {
    const from = system.core.mark();
    await recordAction(system.page, /clock out/i);
    await dismissSuccess(/clock out recorded successfully/i);
    await footerStatus('disabled').waitFor({ timeout: 60_000 });
    await system.core.waitForLine(/\[CAPTURE\] Skipping screenshot - no active attendance/, {
      from,
      timeoutMs: 60_000,
    });
    await saveScreenshot(system.page, 'system-individual-clocked-out');
  });
});
