// A working day under random faults (scripts/soak): rounds of one fault each against the real core, then the books
// (rows, records, objects in the store) are checked against each other, the day is clocked out, and the core's
// process figures are checked against their start.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { linesSince, activityRows, waitUntilRecordedOnce, type ScreenshotRecord } from '../system/support/activity';
import { recordAction, signIn } from '../system/support/pages';
import type { FaultRule, Peers } from '../system/support/stack';
import { useSystem } from '../system/support/system';

const MINUTES = Number(process.env.QV_SOAK_MINUTES ?? '30');
const ROUND_MS = 15_000;
const STALL_SECONDS = 5;
const CALL_LIMIT_SECONDS = 8;
const RECORDS = '/at-dev/api/v5/screenshots';

const system = useSystem(
  { tokenLifetimeSeconds: 300 },
  { QV_TIME_SCALE: '30', QV_STALL_SECONDS: String(STALL_SECONDS), QV_CALL_LIMIT_SECONDS: String(CALL_LIMIT_SECONDS) },
);

interface Fault {
  name: string;
  sim?: FaultRule;
  store?: FaultRule;
  storeDown?: boolean;
}

const HTML_500 = '<html><body>Internal Server Error</body></html>';
const FAULTS: Fault[] = [
  {
    name: 'record API 500 (HTML)',
    sim: { method: 'POST', path: RECORDS, fault: 'status', status: 500, body: HTML_500, content_type: 'text/html' },
  },
  {
    name: 'record API 503 (ISO-8859-1)',
    sim: {
      method: 'POST',
      path: RECORDS,
      fault: 'status',
      status: 503,
      body: 'Dienst vorübergehend gestört',
      charset: 'ISO-8859-1',
    },
  },
  { name: 'record API 3 s late', sim: { method: 'POST', path: RECORDS, fault: 'delay', seconds: 3 } },
  { name: 'record API 401', sim: { method: 'POST', path: RECORDS, fault: 'status', status: 401, body: '{}' } },
  { name: 'record answer lost', sim: { method: 'POST', path: RECORDS, fault: 'hold_answer', times: 2 } },
  {
    name: 'token refresh trickled',
    sim: { server: 'auth', path: '/api/v1/auth/token', fault: 'trickle_answer', seconds: 2, times: 1 },
  },
  { name: 'token refresh hangs', sim: { server: 'auth', path: '/api/v1/auth/token', fault: 'hang', times: 1 } },
  { name: 'token refresh dropped mid-body', sim: { server: 'auth', path: '/api/v1/auth/token', fault: 'close' } },
  {
    name: 'analytics 502 (HTML)',
    sim: { path: '/at-dev/api/v5/widget/employee/analytics', fault: 'status', status: 502, body: HTML_500 },
  },
  {
    name: 'store 503',
    store: { method: 'PUT', fault: 'status', status: 503, body: '<Error><Code>SlowDown</Code></Error>' },
  },
  { name: 'store drops mid-body', store: { method: 'PUT', fault: 'close', times: 2 } },
  { name: 'store answer dropped', store: { method: 'PUT', fault: 'drop_answer', times: 2 } },
  { name: 'store 100 Continue then dropped', store: { method: 'PUT', fault: 'continue_drop', times: 2 } },
  { name: 'store at 64 KB/s', store: { method: 'PUT', fault: 'rate', bytes_per_second: 64 * 1024 } },
  { name: 'store down', storeDown: true },
];

// Every failed refresh prints one such line ("❌ [SYNC] Refresh request failed: …", "… refresh token response …").
// A pass that a refused token ended names the token too ("… refused the access token, sync pass ended"): not a refresh.
const REFRESH_FAILURE = /❌ \[SYNC\] (?!.*sync pass ended).*refresh/i;

const OBSERVED: [string, RegExp][] = [
  ['synced', /\[API\] Activity \d+ fully synced/],
  ['upload failures', /\[UPLOAD\] Failed to upload/],
  ['unreachable passes', /Object store unreachable/],
  ['record failures', /\[API\] Failed to record/],
  ['passes ended', /sync pass ended/],
  ['refresh failures', REFRESH_FAILURE],
];

interface Figures {
  rssKb: number;
  threads: number;
}

function figures(pid: number): Figures {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name: string) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1]);
  return { rssKb: field('VmRSS'), threads: field('Threads') };
}

/** The smallest of a few samples a second apart: a bridge call's short-lived thread is not the core's growth. */
async function settledFigures(pid: number): Promise<Figures> {
  const samples: Figures[] = [];
  for (let i = 0; i < 5; i++) {
    samples.push(figures(pid));
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  return { rssKb: Math.min(...samples.map((s) => s.rssKb)), threads: Math.min(...samples.map((s) => s.threads)) };
}

async function apply(peers: Peers, fault: Fault) {
  if (fault.sim) await peers.sim.faults(fault.sim);
  if (fault.store) await peers.store.faults(fault.store);
  if (fault.storeDown) await peers.store.down();
}

async function lift(peers: Peers) {
  await peers.store.up();
  await Promise.all([peers.sim.faults(null), peers.store.faults(null)]);
}

function shuffled<T>(items: T[]): T[] {
  return items
    .map((item) => ({ item, key: Math.random() }))
    .sort((a, b) => a.key - b.key)
    .map(({ item }) => item);
}

describe(`a ${MINUTES}-minute working day under random faults`, () => {
  it('records every capture exactly once, leaves no file and keeps the core small', async () => {
    const { core, page, peers } = system;
    await page.goto(core.pageUrl);
    await signIn(page);
    await recordAction(page, /clock in/i);
    await page.getByRole('button', { name: 'OK' }).click();
    await core.waitForLine(/\[API\] Activity \d+ fully synced/, { timeoutMs: 120_000 });
    const pid = core.pid!;
    const start = await settledFigures(pid);
    let peak = start;

    const observed = new Map<string, { rounds: number; counts: number[] }>();
    const deadline = Date.now() + MINUTES * 60_000;
    let queue: Fault[] = [];
    while (Date.now() < deadline) {
      if (queue.length === 0) queue = shuffled(FAULTS);
      const fault = queue.shift()!;
      const from = core.mark();
      await apply(peers, fault);
      await new Promise((resolve) => setTimeout(resolve, ROUND_MS));
      await lift(peers);
      const seen = observed.get(fault.name) ?? { rounds: 0, counts: OBSERVED.map(() => 0) };
      seen.rounds += 1;
      OBSERVED.forEach(([, pattern], i) => (seen.counts[i] += linesSince(core, pattern, from)));
      observed.set(fault.name, seen);
      const now = figures(pid);
      peak = { rssKb: Math.max(peak.rssKb, now.rssKb), threads: Math.max(peak.threads, now.threads) };
    }

    // Captures go on: every row up to now must reach the service (its objects named by its record, none left
    // that no record names), and only later rows may still hold files. Then the day ends.
    await waitUntilRecordedOnce(core, peers, 300_000);
    const closing = core.mark();
    await recordAction(page, /clock out/i);
    await page.getByRole('button', { name: 'OK' }).click();
    await core.waitForLine(/\[CAPTURE\] Skipping screenshot - no active attendance/, {
      from: closing,
      timeoutMs: 120_000,
    });
    const end = await settledFigures(pid);
    const rows = activityRows(core);
    const records = await peers.sim.inspect<ScreenshotRecord[]>('screenshots');
    const objects = await peers.store.keys();
    const named = new Set(records.flatMap((record) => record.screen_urls.map((url) => new URL(url).pathname)));
    const recordedScreens = records.reduce((sum, record) => sum + record.screen_urls.length, 0);
    const refreshFailures = linesSince(core, REFRESH_FAILURE, 0);

    console.log(
      [
        `soak figures after ${MINUTES} min of faults:`,
        `  captures (rows) ${rows.length}, records ${records.length}, ` +
          `rows still in flight ${rows.filter((row) => row.upload_status !== 'success').length}`,
        `  objects in the store ${objects.length}, recorded screens ${recordedScreens}, ` +
          `objects named by no record ${objects.filter((key) => !named.has(`/quorvane/${key}`)).length} ` +
          `(those of rows still in flight included)`,
        `  token refresh failures ${refreshFailures}`,
        `  RSS ${Math.round(start.rssKb / 1024)} MB at the start, ${Math.round(end.rssKb / 1024)} MB at the end ` +
          `(growth ${((end.rssKb - start.rssKb) / 1024).toFixed(1)} MB, peak ${Math.round(peak.rssKb / 1024)} MB)`,
        `  threads ${start.threads} at the start, ${end.threads} at the end, peak ${peak.threads}`,
        `  per fault (rounds of ${ROUND_MS / 1000} s): ${OBSERVED.map(([name]) => name).join(', ')}`,
        ...[...observed].map(([name, seen]) => `    ${name}: ${seen.rounds} rounds; ${seen.counts.join(', ')}`),
      ].join('\n'),
    );
    expect(rows.length).toBeGreaterThan(0);
    expect(end.rssKb - start.rssKb).toBeLessThan(20 * 1024);
    expect(end.threads).toBeLessThanOrEqual(start.threads);
    expect(core.output()).not.toMatch(/AddressSanitizer|runtime error:/);
  });
});
