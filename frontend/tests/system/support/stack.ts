// The whole system on one machine: the service simulator (API, authentication and geolocation servers), s3rver as
// the object store behind the fault proxy, and the real core in headless mode with its loopback bridge (captures go
// to the X display the suite runs under).
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, existsSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { freePort, startProcess, type Running } from './processes';

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (scripts/test-system sets it to the built binary)`);
  return value;
}

export const CREDENTIALS = {
  EMPLOYEE_API_TOKEN: 'e2e-internal-service-token',
  ALSO_WORKING_API_SECRET_KEY: 'e2e-widget-key',
};
export const BUCKET = 'quorvane';
const S3_KEY = 'S3RVER';

export interface SimOptions {
  tokenLifetimeSeconds?: number;
  pendingKiosks?: boolean;
  /** How the device registry answers a check (the simulator's default: a list). */
  deviceCheck?: 'list' | 'object';
}

/** A fault rule of the simulator's and the fault proxy's /__sim/faults (see tools/fault-proxy/fault-proxy.mjs). */
export interface FaultRule {
  fault:
    | 'delay'
    | 'hang'
    | 'status'
    | 'close'
    | 'redirect'
    | 'rate'
    | 'hold_answer'
    | 'trickle_answer'
    | 'drop_answer'
    | 'continue_drop';
  server?: 'api' | 'auth' | 'geo';
  method?: string;
  path?: string;
  times?: number;
  seconds?: number;
  status?: number;
  body?: string;
  content_type?: string;
  charset?: 'UTF-8' | 'ISO-8859-1';
  location?: string;
  bytes_per_second?: number;
}

/** Adds rules at `origin`/__sim/faults, or clears them all when `rules` is null. */
async function setFaults(origin: string, rules: FaultRule | FaultRule[] | null): Promise<void> {
  const response = await fetch(`${origin}/__sim/faults`, {
    method: rules === null ? 'DELETE' : 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: rules === null ? undefined : JSON.stringify(rules),
  });
  if (!response.ok) throw new Error(`faults at ${origin} answered ${response.status}: ${await response.text()}`);
}

export interface SimRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: unknown;
  status: number;
}

export class Simulator {
  private constructor(
    private readonly process: Running,
    /** The API server, which also serves the inspection paths. */
    readonly origin: string,
    readonly authOrigin: string,
    readonly geoOrigin: string,
  ) {}

  static async start(options: SimOptions = {}): Promise<Simulator> {
    const args = ['--quiet', '--capture-interval', '1', '--device-check', options.deviceCheck ?? 'list'];
    if (options.tokenLifetimeSeconds) args.push('--token-lifetime', String(options.tokenLifetimeSeconds));
    if (options.pendingKiosks) args.push('--pending-kiosks');
    const sim = startProcess('sim', required('QV_SIM_BINARY'), args, CREDENTIALS);
    const [, api, auth, geo] = await sim.waitForLine(
      /Listening: API (http:\S+), authentication (http:\S+), geolocation (http:\S+)$/,
    );
    return new Simulator(sim, api, auth, geo);
  }

  /** Adds fault rules (null: clears them, releasing held requests). */
  faults(rules: FaultRule | FaultRule[] | null): Promise<void> {
    return setFaults(this.origin, rules);
  }

  async inspect<T>(what: string): Promise<T> {
    const response = await fetch(`${this.origin}/__sim/${what}`);
    if (!response.ok) throw new Error(`GET /__sim/${what} answered ${response.status}`);
    return (await response.json()) as T;
  }

  async requests(): Promise<SimRequest[]> {
    return this.inspect<SimRequest[]>('requests');
  }

  async requestsTo(method: string, path: string): Promise<SimRequest[]> {
    return (await this.requests()).filter((r) => r.method === method && r.path === path);
  }

  async post(what: string, body: unknown): Promise<void> {
    const response = await fetch(`${this.origin}/__sim/${what}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`POST /__sim/${what} answered ${response.status}: ${await response.text()}`);
  }

  stop() {
    return this.process.stop();
  }
}

/** s3rver behind the fault proxy: the core talks to the proxy, which can fail, slow down or be taken down. */
export class ObjectStore {
  private proxy?: Running;

  private constructor(
    private readonly process: Running,
    readonly port: number,
    private proxyPort: number,
  ) {}

  static async start(folder: string): Promise<ObjectStore> {
    const s3 = startProcess('s3rver', process.execPath, [
      required('QV_S3RVER_SCRIPT'),
      '--directory', folder,
      '--address', '127.0.0.1',
      '--port', '0',
      '--service-endpoint', 'localhost',
      '--configure-bucket', BUCKET,
      '--silent',
    ], {});
    const [, port] = await s3.waitForLine(/S3rver listening on 127\.0\.0\.1:(\d+)/);
    const store = new ObjectStore(s3, Number(port), 0);
    await store.up();
    return store;
  }

  /** Starts the fault proxy (again, on its earlier port once it had one), with no rules. */
  async up(): Promise<void> {
    if (this.proxy && !this.proxy.exited()) return;
    this.proxy = startProcess('fault-proxy', process.execPath, [
      required('QV_FAULT_PROXY_SCRIPT'),
      '--target', `http://127.0.0.1:${this.port}`,
      '--port', String(this.proxyPort),
    ], {});
    const [, port] = await this.proxy.waitForLine(/\[PROXY\] Listening on http:\/\/127\.0\.0\.1:(\d+)/);
    this.proxyPort = Number(port);
  }

  /** Takes the store off the network: connections to it are refused until `up`. */
  async down(): Promise<void> {
    await this.proxy?.stop();
  }

  /** Adds fault rules to the proxy (null: clears them). */
  faults(rules: FaultRule | FaultRule[] | null): Promise<void> {
    return setFaults(`http://127.0.0.1:${this.proxyPort}`, rules);
  }

  /** The bucket as a virtual host of the proxy, as the core addresses it. */
  get endpoint(): string {
    return `http://s3.localhost:${this.proxyPort}`;
  }

  /** Fetches an object without credentials, as anyone given its public URL would. The store's host names
   * (s3.localhost, quorvane.s3.localhost) are only known to libcurl, so the request goes to the address by path. */
  async fetchPublic(objectUrl: string): Promise<Response> {
    const url = new URL(objectUrl);
    const path = url.hostname.startsWith(`${BUCKET}.`) ? `/${BUCKET}${url.pathname}` : url.pathname;
    return fetch(`http://127.0.0.1:${this.port}${path}`);
  }

  /** Every object key in the bucket, asked of s3rver itself (past the proxy and its faults). */
  async keys(): Promise<string[]> {
    // Pages of the first listing form, each starting after the last key of the one before: s3rver's continuation
    // tokens of the second form are made with single DES, which Node's OpenSSL no longer has, so a listing past its
    // first 1000 keys fails there.
    const keys: string[] = [];
    for (let truncated = true; truncated; ) {
      const query = new URLSearchParams(keys.length ? { marker: keys[keys.length - 1] } : {});
      const answer = await fetch(`http://127.0.0.1:${this.port}/${BUCKET}/?${query}`);
      const listing = await answer.text();
      if (!answer.ok) throw new Error(`listing the bucket failed: ${answer.status} ${listing}`);
      const page = [...listing.matchAll(/<Key>([^<]*)<\/Key>/g)].map(([, key]) => key);
      keys.push(...page);
      truncated = page.length > 0 && /<IsTruncated>true<\/IsTruncated>/.test(listing);
    }
    return keys;
  }

  async stop() {
    await Promise.allSettled([this.proxy?.stop(), this.process.stop()]);
  }
}

/** The whole set of peers with one temporary folder; stopped together. */
export class Peers {
  private constructor(
    readonly folder: string,
    readonly sim: Simulator,
    readonly store: ObjectStore,
  ) {}

  static async start(options: SimOptions = {}): Promise<Peers> {
    const folder = mkdtempSync(join(tmpdir(), 'qv-system-'));
    const [sim, store] = await Promise.all([Simulator.start(options), ObjectStore.start(join(folder, 's3'))]);
    return new Peers(folder, sim, store);
  }

  async stop(): Promise<void> {
    await Promise.allSettled([this.sim.stop(), this.store.stop()]);
    await rm(this.folder, { recursive: true, force: true });
  }
}

const BRIDGE_TOKEN = 'e2e-bridge-token-7c1d';

/** The environment that points the application at the peers, its data under `home`. */
export function coreEnvironment(peers: Peers, home: string): Record<string, string> {
  return {
    ...CREDENTIALS,
    HOME: home,
    APPDATA: home,
    // No session bus: the token key lives in a file under the temporary home.
    DBUS_SESSION_BUS_ADDRESS: '',
    QV_API_ORIGIN: peers.sim.origin,
    QV_AUTH_ORIGIN: peers.sim.authOrigin,
    QV_GEO_URL: peers.sim.geoOrigin,
    QV_REVERSE_GEOCODE_ORIGIN: peers.sim.geoOrigin,
    SPACES_ACCESS_KEY_ID: S3_KEY,
    SPACES_SECRET_ACCESS_KEY: S3_KEY,
    QV_SPACES_ENDPOINT: peers.store.endpoint,
    // A capture within seconds and a sync pass every ten.
    QV_TIME_SCALE: '30',
  };
}

/** The real core, headless, serving the page and its calls on the loopback bridge. Keeps its home and its bridge
 * port across restarts, so the page keeps its origin and with it its stored state. */
export class Core {
  private process?: Running;
  private port = 0;
  readonly home: string;

  /** `settings` add to or replace the environment of `coreEnvironment`; the home folder's name begins with
   * `homeName`. */
  constructor(
    private readonly peers: Peers,
    private readonly settings: Record<string, string> = {},
    homeName = 'home-',
  ) {
    this.home = mkdtempSync(join(peers.folder, homeName));
  }

  get dataFolder(): string {
    return join(this.home, '.qv-desktop');
  }

  get pageUrl(): string {
    return `http://127.0.0.1:${this.port}/?token=${BRIDGE_TOKEN}`;
  }

  async start(): Promise<void> {
    if (!process.env.DISPLAY) throw new Error('DISPLAY is not set: run the suite through scripts/with-xvfb');
    if (this.port === 0) this.port = await freePort();
    this.process = startProcess('core', required('QV_DESKTOP_BINARY'), [], this.environment(), this.home);
    await this.process.waitForLine(/\[BRIDGE\] Listening on http:\/\/127\.0\.0\.1:\d+/);
  }

  /** Starts the program once more on the same home while this one runs, and gives what the second start printed
   * once it ended by itself (it fails after `timeoutMs`). */
  async startAgain(timeoutMs = 60_000): Promise<string> {
    const { stdout, stderr } = await promisify(execFile)(required('QV_DESKTOP_BINARY'), [], {
      env: { ...process.env, ...this.environment() },
      cwd: this.home,
      timeout: timeoutMs,
    });
    return stdout + stderr;
  }

  private environment(): Record<string, string> {
    return {
      ...coreEnvironment(this.peers, this.home),
      ...this.settings,
      QV_HEADLESS: '1',
      QV_BRIDGE_ADDR: `127.0.0.1:${this.port}`,
      QV_BRIDGE_TOKEN: BRIDGE_TOKEN,
    };
  }

  output(): string {
    return this.process?.output() ?? '';
  }

  /** Where its output has got to, for waiting on lines printed after this point. */
  mark(): number {
    return this.output().length;
  }

  waitForLine(pattern: RegExp, options?: { timeoutMs?: number; from?: number }) {
    if (!this.process) throw new Error('the core is not running');
    return this.process.waitForLine(pattern, options);
  }

  /** Rows of its store, read with the sqlite3 program while it runs. */
  query<T = Record<string, unknown>>(sql: string): T[] {
    const text = execFileSync('sqlite3', ['-json', join(this.dataFolder, 'qv_app.db'), sql], {
      encoding: 'utf8',
    });
    return text.trim() ? (JSON.parse(text) as T[]) : [];
  }

  async call<T = unknown>(method: string, ...args: unknown[]): Promise<T> {
    const response = await fetch(`http://127.0.0.1:${this.port}/__qv/call`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${BRIDGE_TOKEN}` },
      body: JSON.stringify({ method, args }),
    });
    const answer = (await response.json()) as { result?: T; error?: string };
    if (answer.error !== undefined) throw new Error(`${method}: ${answer.error}`);
    return answer.result as T;
  }

  /** Its process id, for reading its figures under /proc. */
  get pid(): number | undefined {
    return this.process?.pid;
  }

  screenshotFiles(): string[] {
    const folder = join(this.dataFolder, 'screenshots');
    return existsSync(folder) ? readdirSync(folder) : [];
  }

  /** Quits as the page would, and waits for the process to end. */
  async quit(): Promise<number | null> {
    await this.call('QuitApp').catch(() => undefined);
    return this.process!.stop('SIGTERM');
  }

  /** Waits for the process to end by itself (asked to by something else than the test). */
  ended(timeoutMs = 60_000): Promise<number | null> {
    return this.process!.ended(timeoutMs);
  }

  /** Ends the process at once, as a crash or power loss would. */
  kill(): Promise<number | null> {
    return this.process!.stop('SIGKILL');
  }
}

/** Polls until `probe` gives a value other than undefined. */
export async function eventually<T>(
  what: string,
  probe: () => Promise<T | undefined> | T | undefined,
  timeoutMs = 60_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
}
