// The fault proxy in front of s3rver: each rule shape as a client meets it, then the rules cleared.
import { mkdtempSync, rmSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ObjectStore } from './support/stack';

let folder: string;
let store: ObjectStore;
let origin: string;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'qv-proxy-'));
  store = await ObjectStore.start(folder);
  origin = store.endpoint.replace('s3.localhost', '127.0.0.1');
});

afterAll(async () => {
  await store?.stop();
  rmSync(folder, { recursive: true, force: true });
});

describe('the fault proxy', () => {
  it('passes requests through to the store until a rule says otherwise', async () => {
    const answer = await fetch(`${origin}/quorvane/no-such-object`);
    expect(answer.status).toBe(404);
    expect(await answer.text()).toContain('NoSuchKey');
  });

  it('answers a status with its body, in ISO-8859-1 when asked, for as many requests as asked', async () => {
    await store.faults({
      path: '/quorvane/.*',
      fault: 'status',
      status: 503,
      body: 'Größe überschritten',
      charset: 'ISO-8859-1',
      times: 1,
    });
    const refused = await fetch(`${origin}/quorvane/a`);
    expect(refused.status).toBe(503);
    expect(refused.headers.get('content-type')).toBe('text/plain; charset=ISO-8859-1');
    expect(Buffer.from(await refused.arrayBuffer())).toEqual(Buffer.from('Größe überschritten', 'latin1'));
    expect((await fetch(`${origin}/quorvane/a`)).status).toBe(404);
  });

  it('redirects, drops connections mid-body, and holds requests until the rules are cleared', async () => {
    await store.faults([
      { path: '/quorvane/moved', fault: 'redirect', location: 'http://127.0.0.1:1/elsewhere', status: 301 },
      { path: '/quorvane/cut', fault: 'close', body: '<Error>0123456789</Error>' },
      { path: '/quorvane/held', fault: 'hang' },
      { path: '/quorvane/late', fault: 'delay', seconds: 3600 },
    ]);
    const moved = await fetch(`${origin}/quorvane/moved`, { redirect: 'manual' });
    expect([moved.status, moved.headers.get('location')]).toEqual([301, 'http://127.0.0.1:1/elsewhere']);
    await expect(fetch(`${origin}/quorvane/cut`).then((r) => r.text())).rejects.toThrow();

    const held = fetch(`${origin}/quorvane/held`).then((r) => r.status, () => 'dropped');
    const late = fetch(`${origin}/quorvane/late`).then((r) => r.status);
    await expect.poll(async () => {
      const rules = (await (await fetch(`${origin}/__sim/faults`)).json()) as { hits: number }[];
      return rules.slice(2).map((r) => r.hits);
    }).toEqual([1, 1]);
    await store.faults(null);
    expect(await held).toBe('dropped');
    expect(await late).toBe(404);  // a released delay goes on to the store's own answer
  });

  it('lets a request reach the store and then drops its answer, or drops a large upload after "100 Continue"', async () => {
    await store.faults([
      { method: 'PUT', path: '/quorvane/dropped', fault: 'drop_answer', times: 1 },
      { method: 'PUT', path: '/quorvane/continued', fault: 'continue_drop', times: 1 },
    ]);
    await expect(fetch(`${origin}/quorvane/dropped`, { method: 'PUT', body: 'kept' })).rejects.toThrow();
    expect(await (await fetch(`${origin}/quorvane/dropped`)).text()).toBe('kept');  // the store did take it

    const continued = await new Promise<string>((resolve) => {
      const { hostname, port } = new URL(origin);
      const put = httpRequest({
        host: hostname,
        port,
        method: 'PUT',
        path: '/quorvane/continued',
        headers: { Expect: '100-continue', 'Content-Length': 4 },
      });
      let events = '';
      put.on('continue', () => {
        events += 'continue ';
        put.end('lost');
      });
      put.on('response', () => resolve(`${events}answered`));
      put.on('error', () => resolve(`${events}dropped`));
    });
    expect(continued).toBe('continue dropped');
    expect((await fetch(`${origin}/quorvane/continued`)).status).toBe(404);  // the store never heard of it
  });

  it('refuses wrong rules, naming the one and why', async () => {
    const answer = await fetch(`${origin}/__sim/faults`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify([{ fault: 'hang' }, { fault: 'rate', bytes_per_second: 0 }]),
    });
    expect(answer.status).toBe(400);
    expect(await answer.json()).toEqual({
      message: 'fault rule 2: bytes_per_second must be a whole number from 1 to 1000000000',
    });
    expect(await (await fetch(`${origin}/__sim/faults`)).json()).toEqual([]);
  });

  it('refuses connections while down and serves again once up, on the same port', async () => {
    await store.down();
    await expect(fetch(`${origin}/quorvane/a`)).rejects.toThrow();
    await store.up();
    expect((await fetch(`${origin}/quorvane/a`)).status).toBe(404);
  });
});
