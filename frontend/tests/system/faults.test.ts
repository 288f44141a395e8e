// The network under faults, end to end: the simulator's and the store proxy's injected faults meet the real core and
// page; whatever fails, every capture reaches the service exactly once and the local folder empties.
import { spawn, type ChildProcess } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { afterEach, describe, expect, it } from 'vitest';
import { ACCOUNT, recordAction, signIn } from './support/pages';
import { linesSince, waitUntilRecordedOnce } from './support/activity';
import { eventually } from './support/stack';
import { useSystem } from './support/system';

const STALL_SECONDS = 5;
const CALL_LIMIT_SECONDS = 8;
// Tokens always inside the renewal margin, so every sync pass asks the authentication server.
const system = useSystem(
  { tokenLifetimeSeconds: 300, deviceCheck: 'object' },
  { QV_STALL_SECONDS: String(STALL_SECONDS), QV_CALL_LIMIT_SECONDS: String(CALL_LIMIT_SECONDS) },
);

const PASS_START = /\[SYNC\] Starting sync/;
const SYNCED = /\[API\] Activity \d+ fully synced/;
const RECORDS = '/at-dev/api/v5/screenshots';
// Bytes per second of the slowed store. The proxy holds up to about 200 KB past what the core's connection counts
// as taken (its socket's receive buffer and one read); those must drain well within the stall window.
const SLOW_STORE_RATE = 64 * 1024;

async function passesAfter(from: number, count: number) {
  // The pass after them has started, so both have ended.
  await eventually(`${count} sync passes`, () =>
    linesSince(system.core, PASS_START, from) > count ? true : undefined,
  );
}

/** Where the first sync pass that starts after `from` begins. A pass already running at `from` may have sent its
 * uploads before a fault was set; the passes from this one on meet it in every call. */
async function nextPassStart(from: number): Promise<number> {
  await system.core.waitForLine(PASS_START, { from, timeoutMs: 60_000 });
  return from + system.core.output().slice(from).search(PASS_START);
}

function everythingRecordedOnce() {
  return waitUntilRecordedOnce(system.core, system.peers);
}

/** A window of random colour pixels at the top left of the first screen (through xwud): its part of a screenshot
 * hardly compresses, so the shrunk screen stays large. Returns the window's process; killing it closes the window. */
// (A whole screen of noise, 1920 x 1080, shrinks to more than 2 MB: large enough for libcurl to ask for
// "100 Continue".)
function noiseWindow(folder: string, [width, height] = [1000, 700]): ChildProcess {
  // An XWD file: a 100-byte head of big-endian numbers, the window's name, no colour map, then 32-bit pixels.
  const name = Buffer.from('noise\0');
  const head = Buffer.alloc(100);
  [
    100 + name.length, 7, 2, 24, width, height, 0, 0, 32, 0, 32, 32, width * 4, 4,
    0xff0000, 0x00ff00, 0x0000ff, 8, 0, 0, width, height, 0, 0, 0,
  ].forEach((value, i) => head.writeUInt32BE(value, i * 4));
  const file = join(folder, 'noise.xwd');
  writeFileSync(file, Buffer.concat([head, name, randomBytes(width * height * 4)]));
  return spawn('xwud', ['-in', file, '-geometry', '+0+0', '-noclick'], { stdio: 'ignore' });
}

describe('the network under faults', () => {
  // A scenario that fails leaves no fault behind for the next.
  afterEach(async () => {
    await system.peers.store.up();
    await Promise.all([system.peers.sim.faults(null), system.peers.store.faults(null)]);
  });

  it('shows an error when the connection drops during sign-in, and a second try works', async () => {
    await system.peers.sim.faults({
      server: 'auth',
      method: 'POST',
      path: '/api/v1/auth/sign-in/email',
      fault: 'close',
      times: 1,
    });
    await system.page.goto(system.core.pageUrl);
    await signIn(system.page);
    await expect(system.page.getByRole('alert').textContent({ timeout: 30_000 })).resolves.toMatch(/\S/);

    await system.page.getByRole('button', { name: 'Login' }).click();
    await system.page.getByText('Hello Alice Moreau').waitFor();
    const signIns = await system.peers.sim.requestsTo('POST', '/api/v1/auth/sign-in/email');
    expect(signIns.map((r) => r.status)).toEqual([200, 200]);  // the dropped answer was sent whole up to its half
    expect(signIns[0].body).toMatchObject({ email: ACCOUNT.email });
  });

  it('records every row exactly once while the record API answers 500 on and off', async () => {
    await system.peers.sim.faults({
      method: 'POST',
      path: RECORDS,
      fault: 'status',
      status: 500,
      body: '<html><body><h1>500 Internal Server Error</h1></body></html>',
      content_type: 'text/html',
    });
    await recordAction(system.page, /clock in/i);
    await system.page.getByRole('button', { name: 'OK' }).click();
    for (let round = 0; round < 2; round++) {
      await eventually('a refused record', async () => {
        const refused = (await system.peers.sim.requestsTo('POST', RECORDS)).filter((r) => r.status >= 500);
        return refused.length > round ? true : undefined;
      });
      await system.peers.sim.faults(null);
      const from = system.core.mark();
      await system.core.waitForLine(SYNCED, { from, timeoutMs: 60_000 });
      if (round === 0) {
        await system.peers.sim.faults({
          method: 'POST',
          path: RECORDS,
          fault: 'status',
          status: 503,
          body: 'Dienst vorübergehend nicht verfügbar',
          charset: 'ISO-8859-1',
          times: 3,
        });
      }
    }
    await everythingRecordedOnce();
  });

  it('keeps the screenshots while the store is down for two passes and sends each once when it is back', async () => {
    await system.peers.store.down();
    const from = system.core.mark();
    await passesAfter(from, 2);
    const failed = linesSince(system.core, /Object store unreachable|\[UPLOAD\] Failed to upload/, from);
    expect(failed).toBeGreaterThan(0);
    expect(system.core.screenshotFiles().length).toBeGreaterThan(0);

    await system.peers.store.up();
    await everythingRecordedOnce();
  });

  it('goes on with the next pass after the authentication server hangs during a token refresh', async () => {
    await system.peers.sim.faults({ server: 'auth', path: '/api/v1/auth/token', fault: 'hang', times: 1 });
    await eventually('the refresh held', async () => {
      const [rule] = await system.peers.sim.inspect<{ hits: number }[]>('faults');
      return rule === undefined ? true : undefined;  // used up: a refresh is now held
    });
    const from = system.core.mark();
    await system.core.waitForLine(SYNCED, { from, timeoutMs: (STALL_SECONDS + 60) * 1000 });
    await system.peers.sim.faults(null);
    await everythingRecordedOnce();
  });

  it('records a screenshot whose record answer is lost, once and for all three attempts, under one set of URLs', async () => {
    for (const times of [1, 3]) {
      await system.peers.sim.faults({ method: 'POST', path: RECORDS, fault: 'hold_answer', times });
      const from = system.core.mark();
      await eventually('the records held', async () => {
        const [rule] = await system.peers.sim.inspect<{ hits: number }[]>('faults');
        return rule === undefined ? true : undefined;  // used up: every held record was received
      }, 120_000);
      await system.core.waitForLine(SYNCED, { from, timeoutMs: 90_000 });
      if (times === 3) expect(linesSince(system.core, /Screenshot API did not answer, sync pass ended/, from)).toBe(1);
      expect(linesSince(system.core, /\[CLEANUP\] Deleted file from DO Spaces/, from)).toBe(0);
      await system.peers.sim.faults(null);
      await everythingRecordedOnce();
    }
  }, 300_000);

  it('meets a record API refusing every row (401, then 500) with at most one row of uploads per pass', async () => {
    for (const status of [401, 500]) {
      await system.peers.sim.faults({ method: 'POST', path: RECORDS, fault: 'status', status, body: '{}' });
      // From a pass that meets the refusals from its start: the one running when they began may already have
      // uploaded a row before them, and its start is not counted.
      const from = await nextPassStart(system.core.mark());
      await passesAfter(from, 3);
      const passes = linesSince(system.core, PASS_START, from);
      const uploads = linesSince(system.core, /\[UPLOAD\] Screen \d+ uploaded/, from);
      // Two screens a row; the pass in progress may have begun its row.
      expect(uploads).toBeLessThanOrEqual(2 * passes);
      expect(linesSince(system.core, /\[SYNC\] Screenshot API (refused the access token|failing), sync pass ended/, from))
        .toBeGreaterThan(0);
      await system.peers.sim.faults(null);
      await everythingRecordedOnce();
    }
  }, 300_000);

  it('ends a trickling token refresh within the call limit and goes on with the pass', async () => {
    await system.peers.sim.faults({
      server: 'auth',
      path: '/api/v1/auth/token',
      fault: 'trickle_answer',
      // A byte every 2 s keeps the stall rule (5 s) content.
      seconds: 2,
      times: 1,
    });
    const from = system.core.mark();
    await system.core.waitForLine(/Failed to decode refresh token response: .*timed out/, {
      from,
      timeoutMs: (CALL_LIMIT_SECONDS + 60) * 1000,
    });
    await system.core.waitForLine(SYNCED, { from, timeoutMs: 60_000 });
    await system.peers.sim.faults(null);
    await everythingRecordedOnce();
  }, 180_000);

  it('takes "100 Continue" and then a dropped connection on a large upload as an offline pass', async () => {
    const noise = noiseWindow(system.peers.folder, [1920, 1080]);
    try {
      await system.peers.store.faults({ method: 'PUT', fault: 'continue_drop' });
      const from = system.core.mark();
      await system.core.waitForLine(/Object store unreachable, sync pass ended/, { from, timeoutMs: 60_000 });
      expect(linesSince(system.core, /\[UPLOAD\] Failed to upload screen/, from)).toBe(0);
      expect(system.core.screenshotFiles().length).toBeGreaterThan(0);
    } finally {
      noise.kill();
    }
    await system.peers.store.faults(null);
    await everythingRecordedOnce();
  }, 180_000);

  it('keeps a row and its file when the store redirects its upload to another host', async () => {
    await system.peers.store.faults({ method: 'PUT', fault: 'redirect', location: 'http://127.0.0.1:9/elsewhere' });
    const from = await nextPassStart(system.core.mark());
    await passesAfter(from, 2);
    expect(linesSince(system.core, /\[UPLOAD\] Failed to upload screen \d+ .*StatusCode: 307/, from)).toBeGreaterThan(0);
    expect(linesSince(system.core, SYNCED, from)).toBe(0);
    expect(system.core.screenshotFiles().length).toBeGreaterThan(0);
    await system.peers.store.faults(null);
    await everythingRecordedOnce();
  }, 180_000);

  it('uploads large screens through a slow store', async () => {
    const noise = noiseWindow(system.peers.folder);
    try {
      await system.peers.store.faults({ method: 'PUT', fault: 'rate', bytes_per_second: SLOW_STORE_RATE });
      const from = system.core.mark();
      // A noisy screen, shrunk, still takes longer than the stall window to send at this rate: the upload lives on
      // as long as bytes flow.
      const sizes = new Map<string, number>();
      await eventually(
        'a large screen uploaded',
        async () => {
          for (const [, url] of system.core.output().slice(from).matchAll(/\[UPLOAD\] Screen \d+ uploaded: (\S+)/g)) {
            if (!sizes.has(url)) {
              sizes.set(url, (await (await system.peers.store.fetchPublic(url)).arrayBuffer()).byteLength);
            }
          }
          return Math.max(0, ...sizes.values()) > STALL_SECONDS * SLOW_STORE_RATE ? true : undefined;
        },
        150_000,
      );
      // No upload was cut (another call stalling for a moment on a loaded machine is not this scenario's matter).
      expect(linesSince(system.core, /PUT "[^"]*": connection stalled/, from)).toBe(0);
    } finally {
      noise.kill();
    }
    await system.peers.store.faults(null);
    await everythingRecordedOnce();
  }, 300_000);
});
