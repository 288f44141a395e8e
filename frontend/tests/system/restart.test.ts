import { existsSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { recordAction, signIn } from './support/pages';
import { eventually } from './support/stack';
import { useSystem } from './support/system';

interface Row {
  id: number;
  upload_status: string;
  screen_paths: string;
}

const screenFiles = (row: Row) => JSON.parse(row.screen_paths) as string[];

const system = useSystem();

describe('a restart in the middle of a working day', () => {
  let interrupted: number[] = [];

  it('leaves unsynced captures behind when the process is killed', async () => {
    await system.page.goto(system.core.pageUrl);
    await signIn(system.page);
    await recordAction(system.page, /clock in/i);
    await system.page.getByRole('button', { name: 'OK' }).click();
    const from = system.core.mark();
    await system.core.waitForLine(/\[CAPTURE\] 2 screenshot\(s\) saved/, { from, timeoutMs: 60_000 });
    await system.core.kill();

    // What a process killed in the middle of an upload leaves: rows marked as uploading, their files still there.
    const unsynced = system.core.query<Row>(
      "SELECT id, upload_status, screen_paths FROM activities WHERE upload_status != 'success'",
    );
    expect(unsynced.length).toBeGreaterThan(0);
    expect(unsynced.flatMap(screenFiles).every(existsSync)).toBe(true);
    interrupted = unsynced.map((row) => row.id);
    system.core.query(`UPDATE activities SET upload_status = 'uploading' WHERE id IN (${interrupted.join(',')})`);
  });

  it('keeps the tokens protected at rest', () => {
    const [stored] = system.core.query<{ access_token: string; refresh_token: string }>(
      'SELECT access_token, refresh_token FROM attendance_context',
    );
    expect(stored.access_token).toMatch(/^qvp1:/);
    expect(stored.refresh_token).toMatch(/^qvp1:/);
  });

  it('restores the session and the page, and syncs what was interrupted', async () => {
    await system.core.start();
    for (const line of [
      /Profile UUIDs restored from database/,
      /Attendance context restored from database/,
      /\[MONITOR\] Device settings updated - Capture: true, Interval: 1 min/,
      /\[MONITOR\] Common mode disabled/,
    ]) {
      await system.core.waitForLine(line);
    }
    await system.page.goto(system.core.pageUrl);
    await system.page.getByText('Hello Alice Moreau').waitFor();
    await system.page.getByText('Clock In Status').waitFor();

    const rows = await eventually('the interrupted rows synced', () => {
      const found = system.core.query<Row>(
        `SELECT id, upload_status, screen_paths FROM activities WHERE id IN (${interrupted.join(',')})`,
      );
      return found.every((row) => row.upload_status === 'success') ? found : undefined;
    });
    expect(rows.flatMap(screenFiles).filter(existsSync)).toEqual([]);
    for (const id of interrupted) expect(system.core.output()).toContain(`[UPLOAD] Processing activity ID: ${id},`);
  });
});
