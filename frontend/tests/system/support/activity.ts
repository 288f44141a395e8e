// What the core's store and the simulator say about the captured activity: the rows, the records, and whether every
// row reached the service exactly once.
import { join } from 'node:path';
import { eventually, type Core, type Peers } from './stack';

export interface ActivityRow {
  id: number;
  upload_status: string;
  screenshot_url: string;
  screen_paths: string;
  captured_at: string;
}

export interface ScreenshotRecord {
  day_identifier: string;
  captured_at: string;
  screen_urls: string[];
}

export function activityRows(core: Core): ActivityRow[] {
  return core.query<ActivityRow>(
    'SELECT id, upload_status, screenshot_url, screen_paths, captured_at FROM activities',
  );
}

const screenPaths = (row: ActivityRow) => JSON.parse(row.screen_paths) as string[];

/** Unix seconds of the store's time text ("2026-12-17 23:05:01.25 +0000 UTC"). */
function storeSeconds(text: string): number {
  const [date, time, offset] = text.split(' ');
  return Math.floor(Date.parse(`${date}T${time}${offset.slice(0, 3)}:${offset.slice(3)}`) / 1000);
}

/** The object key of a record's URL ("<endpoint>/quorvane/<key>"). */
const keyOfUrl = (url: string) => new URL(url).pathname.replace(/^\/quorvane\//, '');

/** Problems with the rows against the records and the store: a synced row recorded never or twice, a record of no
 * row, a row up to id `upTo` not synced, a file left that belongs to no row after `upTo` (rows still in flight while
 * captures go on), a record URL naming no object, an object captured up to row `upTo` that no record names. Empty
 * when all is well. */
export async function recordingProblems(core: Core, peers: Peers, upTo: number): Promise<string[]> {
  const rows = activityRows(core);
  const records = await peers.sim.inspect<ScreenshotRecord[]>('screenshots');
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

  const keys = new Set(await peers.store.keys());
  const named = new Set(records.flatMap((record) => record.screen_urls.map(keyOfUrl)));
  for (const key of named) if (!keys.has(key)) problems.push(`no object ${key}`);
  const last = rows.find((row) => row.id === upTo);
  // The key's time part is its row's capture time: objects of later rows may still wait for their record.
  const cutoff = last ? storeSeconds(last.captured_at) : 0;
  for (const key of keys) {
    const seconds = Number(/\/(\d+)_[a-z0-9]{8}\.png$/.exec(key)?.[1] ?? 0);
    if (seconds <= cutoff && !named.has(key)) problems.push(`object ${key} is named by no record`);
  }
  return problems;
}

/** How many lines matching `pattern` the core printed from offset `from` of its output on. */
export function linesSince(core: Core, pattern: RegExp, from: number): number {
  return core.output().slice(from).split('\n').filter((line) => pattern.test(line)).length;
}

/** Waits until every row up to the last one now (captures go on meanwhile) is recorded exactly once and no file is
 * left but those of later rows. */
export async function waitUntilRecordedOnce(core: Core, peers: Peers, timeoutMs = 90_000): Promise<void> {
  const upTo = Math.max(0, ...activityRows(core).map((row) => row.id));
  await eventually(
    'every row recorded once and its files gone',
    async () => {
      const problems = await recordingProblems(core, peers, upTo);
      if (problems.length === 0) return true;
      throw new Error(problems.join('; '));
    },
    timeoutMs,
  );
}
