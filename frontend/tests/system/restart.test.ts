import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserSession } from '../e2e/support/browser';
import { openBrowser, recordAction, signIn } from './support/pages';
import { Core, eventually, Peers } from './support/stack';

interface Row {
  id: number;
  upload_status: string;
  screen_paths: string;
}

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

describe('a restart in the middle of a working day', () => {
  let interrupted: number[] = [];

  it('leaves unsynced captures behind when the process is killed', async () => {
    await page.goto(core.pageUrl);
    await signIn(page);
    await recordAction(page, /clock in/i);
    await page.getByRole('button', { name: 'OK' }).click();
    const from = core.mark();
    await core.waitForLine(/\[CAPTURE\] 2 screenshot\(s\) saved/, { from, timeoutMs: 60_000 });
    await core.kill();

    // What a process killed in the middle of an upload leaves: rows marked as uploading, their files still there.
    const unsynced = core.query<Row>("SELECT id, upload_status, screen_paths FROM activities WHERE upload_status != 'success'");
    expect(unsynced.length).toBeGreaterThan(0);
    for (const row of unsynced) for (const path of JSON.parse(row.screen_paths) as string[]) expect(existsSync(path)).toBe(true);
    interrupted = unsynced.map((row) => row.id);
    core.query(`UPDATE activities SET upload_status = 'uploading' WHERE id IN (${interrupted.join(',')})`);
  });

  it('keeps the tokens protected at rest', () => {
    const [stored] = core.query<{ access_token: string; refresh_token: string }>(
      'SELECT access_token, refresh_token FROM attendance_context',
    );
    expect(stored.access_token).toMatch(/^qvp1:/);
    expect(stored.refresh_token).toMatch(/^qvp1:/);
  });

  it('restores the session and the page, and syncs what was interrupted', async () => {
    await core.start();
    for (const line of [
      /Profile UUIDs restored from database/,
      /Attendance context restored from database/,
      /\[MONITOR\] Device settings updated - Capture: true, Interval: 1 min/,
      /\[MONITOR\] Common mode disabled/,
    ]) {
      await core.waitForLine(line);
    }
    await page.goto(core.pageUrl);
    await page.getByText('Hello Alice Moreau').waitFor();
    await page.getByText('Clock In Status').waitFor();

    const rows = await eventually('the interrupted rows synced', () => {
      const found = core.query<Row>(
        `SELECT id, upload_status, screen_paths FROM activities WHERE id IN (${interrupted.join(',')})`,
      );
      return found.every((row) => row.upload_status === 'success') ? found : undefined;
    });
    for (const row of rows) for (const path of JSON.parse(row.screen_paths) as string[]) expect(existsSync(path)).toBe(false);
    for (const id of interrupted) expect(core.output()).toContain(`[UPLOAD] Processing activity ID: ${id},`);
  });
});
