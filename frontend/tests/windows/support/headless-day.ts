// A working day of the Windows core (qv-desktop.exe, headless under Wine) against the simulator and s3rver on Linux:
// the page, served by the core's loopback bridge, signs in, registers the PC and clocks in; the core captures Wine's
// desktop, and sync passes put the shrunk screenshots in the store, record them at the service and delete them;
// after clocking out the folder holds the files of the rows still waiting and nothing else. Registered as tests of
// the calling file, for whichever qv-desktop.exe its system runs.
import { expect, it } from 'vitest';
import { recordAction, signIn } from '../../system/support/pages';
import { eventually } from '../../system/support/stack';
import type { System } from '../../system/support/system';

interface ScreenshotRecord {
  day_identifier: string;
  screen_urls: string[];
}

export interface Row {
  upload_status: string;
  screen_paths: string;
  day_identifier: string;
}

const fileName = (windowsPath: string) => windowsPath.split('\\').pop();

export function headlessDay(system: System): void {
  async function dismissSuccess(action: RegExp) {
    await system.page.getByText(action).waitFor();
    await system.page.getByRole('button', { name: 'OK' }).click();
  }

  async function expectShrunkObjects(record: ScreenshotRecord) {
    for (const url of record.screen_urls) {
      const object = await system.peers.store.fetchPublic(url);
      expect(object.status, url).toBe(200);
      expect(object.headers.get('content-type')).toBe('image/png');
      // Wine shows Xvfb's 3840 × 1080 screen as one display: shrunk to 60 % per side.
      const png = Buffer.from(await object.arrayBuffer());
      expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([2304, 648]);
    }
  }

  it('signs in through the bridge and sets the attendance context after clocking in', async () => {
    await system.page.goto(system.core.pageUrl);
    await signIn(system.page);
    await system.page.getByText('Hello Alice Moreau').waitFor();
    const devices = await system.peers.sim.inspect<{ os: string }[]>('devices');
    expect(devices.map((d) => d.os)).toEqual(['Windows']);

    await recordAction(system.page, /clock in/i);
    await dismissSuccess(/clock in recorded successfully/i);
    await system.core.waitForLine(/\[MONITOR\] Attendance status 'Working', Day ID set/);
  });

  it('captures the display and syncs it: the object in the store, the record at the service', async () => {
    await system.core.waitForLine(/\[CAPTURE\] \d+ screenshot\(s\) saved/, { timeoutMs: 90_000 });
    const synced = await eventually('a synced row', () => {
      const rows = system.core.query<Row>("SELECT * FROM activities WHERE upload_status = 'success'");
      return rows.length > 0 ? rows : undefined;
    }, 90_000);
    const records = await system.peers.sim.inspect<ScreenshotRecord[]>('screenshots');
    expect(records.length).toBeGreaterThanOrEqual(synced.length);
    expect(records[0].day_identifier).toBe(synced[0].day_identifier);
    // The synced row's files are gone (captures go on meanwhile, so others may be there).
    const files = system.core.screenshotFiles();
    for (const path of JSON.parse(synced[0].screen_paths) as string[]) expect(files).not.toContain(fileName(path));
    await expectShrunkObjects(records[0]);
  });

  it('clocks out: every synced screenshot recorded and deleted, no file left that no waiting row names', async () => {
    const from = system.core.mark();
    await recordAction(system.page, /clock out/i);
    await dismissSuccess(/clock out recorded successfully/i);
    await system.core.waitForLine(/\[CAPTURE\] Skipping screenshot - no active attendance/, {
      from,
      timeoutMs: 60_000,
    });
    // The page ends the attendance context with the day: rows of its last minutes wait for the next clock in.
    const rows = await eventually('no row being uploaded', () => {
      const all = system.core.query<Row>('SELECT * FROM activities');
      return all.some((row) => row.upload_status === 'uploading') ? undefined : all;
    });
    const synced = rows.filter((row) => row.upload_status === 'success');
    expect(synced.length).toBeGreaterThan(0);
    const waitingFiles = rows
      .filter((row) => row.upload_status !== 'success')
      .flatMap((row) => (JSON.parse(row.screen_paths) as string[]).map(fileName));
    expect(system.core.screenshotFiles().sort()).toEqual(waitingFiles.sort());
    expect(system.core.output()).not.toMatch(/Screenshot file not found|Failed to resize|Failed to delete/);
    const records = await system.peers.sim.inspect<ScreenshotRecord[]>('screenshots');
    expect(records).toHaveLength(synced.length);
    for (const record of records) await expectShrunkObjects(record);
  });
}
