import { existsSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { recordAction, SECOND_ACCOUNT, signIn, signOut } from './support/pages';
import { eventually } from './support/stack';
import { useSystem } from './support/system';

interface Row {
  id: number;
  upload_status: string;
  screen_paths: string;
  screenshot_url: string;
  employee_uuid: string;
}

interface ScreenshotRecord {
  employee_uuid: string;
  screen_urls: string[];
}

const ALICE = 'e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f601';
const BEN = 'e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f602';

const system = useSystem();

const rowsOf = (employee: string, where = '1') =>
  system.core.query<Row>(
    `SELECT id, upload_status, screen_paths, COALESCE(screenshot_url, '') AS screenshot_url, employee_uuid
     FROM activities WHERE employee_uuid = '${employee}' AND ${where} ORDER BY id`,
  );
const files = (rows: Row[]) => rows.flatMap((row) => JSON.parse(row.screen_paths) as string[]);

async function clockIn() {
  await recordAction(system.page, /clock in/i);
  await system.page.getByRole('button', { name: 'OK' }).click();
}

describe('another employee signs in during a working day with captures still to sync', () => {
  let pendingOfAlice: number[] = [];

  it('leaves Alice\'s latest captures unsynced when she signs out', async () => {
    await system.page.goto(system.core.pageUrl);
    await signIn(system.page);
    const clockedIn = system.core.mark();
    await clockIn();
    // A capture right after a pass: it is still waiting for the next pass when Alice signs out.
    await system.core.waitForLine(/\[SYNC\] (Sync complete|No pending uploads)/, { from: clockedIn, timeoutMs: 60_000 });
    await system.core.waitForLine(/\[DB\] Activity saved/, { from: system.core.mark(), timeoutMs: 60_000 });
    await signOut(system.page);

    const pending = rowsOf(ALICE, "upload_status != 'success'");
    expect(pending.length).toBeGreaterThan(0);
    expect(files(pending).every(existsSync)).toBe(true);
    pendingOfAlice = pending.map((row) => row.id);
  });

  it('syncs Ben\'s captures under Ben and keeps Alice\'s waiting', async () => {
    // Ben is already at work today (the simulator's seed): his day starts the captures as soon as he is in.
    const from = system.core.mark();
    await signIn(system.page, SECOND_ACCOUNT);
    await system.page.getByText('Hello Ben Okafor').waitFor();
    await eventually('a synced row of Ben', () => (rowsOf(BEN, "upload_status = 'success'").length ? true : undefined));
    await system.core.waitForLine(/\[SYNC\] \d+ activities of other employees wait until their employee signs in/, {
      from,
    });

    const alice = rowsOf(ALICE, `id IN (${pendingOfAlice.join(',')})`);
    expect(alice.map((row) => row.upload_status)).not.toContain('success');
    expect(files(alice).every(existsSync)).toBe(true);
    // The service refuses a record whose day or device is not the token's employee's: none was refused.
    const posts = await system.peers.sim.requestsTo('POST', '/at-dev/api/v5/screenshots');
    expect(posts.length).toBeGreaterThan(0);
    expect(posts.filter((post) => post.status >= 300).map((post) => [post.status, post.body])).toEqual([]);
    // Rows first: a pass that ends between the two reads marks a row whose record is already at the service.
    const synced = rowsOf(BEN, "upload_status = 'success'");
    const records = await system.peers.sim.inspect<ScreenshotRecord[]>('screenshots');
    for (const row of synced) {
      const record = records.find((r) => r.screen_urls.includes(row.screenshot_url));
      expect(record?.employee_uuid).toBe(BEN);
      expect(row.screenshot_url).toContain(`/${BEN}/`);
    }
  });

  it('sends Alice\'s waiting captures under Alice once she signs in again', async () => {
    await signOut(system.page);
    await signIn(system.page);
    await system.page.getByText('Hello Alice Moreau').waitFor();

    const synced = await eventually('Alice\'s waiting rows synced', () => {
      const rows = rowsOf(ALICE, `id IN (${pendingOfAlice.join(',')})`);
      return rows.every((row) => row.upload_status === 'success') ? rows : undefined;
    });
    expect(files(synced).filter(existsSync)).toEqual([]);
    const records = await system.peers.sim.inspect<ScreenshotRecord[]>('screenshots');
    for (const row of synced) {
      expect(row.screenshot_url).toContain(`/${ALICE}/`);
      expect(records.find((r) => r.screen_urls.includes(row.screenshot_url))?.employee_uuid).toBe(ALICE);
    }
  });
});
