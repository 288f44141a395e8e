// What the core's store and the simulator say about the captured activity: the rows, the records, and whether every
// row reached the service exactly once.
import { join } from 'node:path';
import { eventually, type Core, type Simulator } from './stack';

export interface ActivityRow {
  id: number;
  upload_status: string;
  screenshot_url: string;
  screen_paths: string;
}

export interface ScreenshotRecord {
  day_identifier: string;
  captured_at: string;
  screen_urls: string[];
}

export function activityRows(core: Core): ActivityRow[] {
  return core.query<ActivityRow>('SELECT id, upload_status, screenshot_url, screen_paths FROM activities');
}

const screenPaths = (row: ActivityRow) => JSON.parse(row.screen_paths) as string[];

/** Problems with the rows against the records: a synced row recorded never or twice, a record of no row, a row up
 * to id `upTo` not synced, a file left that belongs to no row after `upTo` (rows still in flight while captures go
 * on). Empty when all is well. */
export async function recordingProblems(core: Core, sim: Simulator, upTo: number): Promise<string[]> {
  const rows = activityRows(core);
  const records = await sim.inspect<ScreenshotRecord[]>('screenshots');
  const problems: string[] = [];
  const inFlight = new Set(rows.filter((row) => row.id > upTo).flatMap(screenPaths));
  const left = core.screenshotFiles().map((name) => join(core.dataFolder, 'screenshots', name));
  for (const file of left.filter((path) => !inFlight.has(path))) problems.push(`${file} is left`);
  for (const row of rows) {
    if (row.upload_status !== 'success') {
      if (row.id <= upTo) problems.push(`row ${row.id} is ${row.upload_status}`);
      continue;
    }
    const holding = records.filter((r) => r.screen_urls.includes(row.screenshot_url)).length;
    if (holding !== 1) problems.push(`row ${row.id} is in ${holding} records`);
  }
  const synced = rows.filter((row) => row.upload_status === 'success').length;
  if (records.length !== synced) problems.push(`${records.length} records for ${synced} synced rows`);
  return problems;
}

/** How many lines matching `pattern` the core printed from offset `from` of its output on. */
export function linesSince(core: Core, pattern: RegExp, from: number): number {
  return core.output().slice(from).split('\n').filter((line) => pattern.test(line)).length;
}

/** Waits until every row up to the last one now (captures go on meanwhile) is recorded exactly once and no file is
 * left but those of later rows. */
export async function waitUntilRecordedOnce(core: Core, sim: Simulator, timeoutMs = 90_000): Promise<void> {
  const upTo = Math.max(0, ...activityRows(core).map((row) => row.id));
  await eventually(
    'every row recorded once and its files gone',
    async () => {
      const problems = await recordingProblems(core, sim, upTo);
      if (problems.length === 0) return true;
      throw new Error(problems.join('; '));
    },
    timeoutMs,
  );
}
