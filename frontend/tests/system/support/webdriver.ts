// A small W3C WebDriver client for the end-to-end suite: it starts WebKitWebDriver, which starts the application
// (QV_AUTOMATION=1 must be in `env`, or the application refuses the driver) and drives its real window.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import { dirname } from 'node:path';
import { freePort } from './processes';

export interface WindowDriver {
  /** CSS selector → element id, waiting up to timeoutMs (default 20 s) for it to exist. */
  waitFor(css: string, timeoutMs?: number): Promise<string>;
  /** Waits until the page's body text contains `text`. */
  waitForText(text: string, timeoutMs?: number): Promise<void>;
  click(elementId: string): Promise<void>;
  type(elementId: string, text: string): Promise<void>;
  text(elementId: string): Promise<string>;
  /** Runs `script` as a function body with `args` as its `arguments`, and gives what it returns. */
  execute<T>(script: string, ...args: unknown[]): Promise<T>;
  /** As execute, but the result is what the script passes to its last argument, a callback. */
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T>;
  /** Saves a PNG of the window's page. */
  screenshot(file: string): Promise<void>;
  /** Deletes the session (the application ends with it) and stops the driver. */
  close(): Promise<void>;
}

export interface WindowDriverOptions {
  /** The application's program; WebKitWebDriver starts it with `args`. */
  binary: string;
  /** Added to the driver's environment, which the application inherits. */
  env: Record<string, string>;
  args?: string[];
  /** The WebKitWebDriver program; found on PATH by default. */
  driver?: string;
  /** How long the application may take to start and grant the session; 120 s by default. */
  sessionTimeoutMs?: number;
}

const DEFAULT_WAIT_MS = 20_000;
const POLL_MS = 100;
/** The longest one WebDriver command may take; the slowest (a screenshot under load) takes a few seconds. */
const COMMAND_TIMEOUT_MS = 60_000;
// The element reference's key, fixed by the W3C WebDriver protocol.
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
// The driver's and the application's output kept for error texts.
const KEPT_OUTPUT_CHARS = 8_000;

class WebDriverError extends Error {
  constructor(
    readonly what: string,
    readonly error: string,
    message: string,
  ) {
    super(`${what} failed: ${error}${message ? `: ${message}` : ''}`);
  }
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

class DriverProcess {
  private output = '';
  private exited: Promise<void>;
  private startError: Error | undefined;

  constructor(
    readonly process: ChildProcess,
    readonly origin: string,
  ) {
    const keep = (chunk: Buffer) => {
      this.output = (this.output + chunk.toString()).slice(-KEPT_OUTPUT_CHARS);
    };
    process.stdout?.on('data', keep);
    process.stderr?.on('data', keep);
    process.once('error', (error) => {
      this.startError = error;
    });
    // Not 'close': the application inherits the driver's output and may hold it open a little longer.
    this.exited = new Promise((resolve) => {
      process.once('exit', () => resolve());
      process.once('error', () => resolve());
    });
  }

  /** What the driver and the application printed last. */
  recentOutput(): string {
    return this.output.trim() ? `\n--- driver and application output ---\n${this.output.trim()}` : '';
  }

  async waitUntilReady(): Promise<void> {
    const deadline = Date.now() + DEFAULT_WAIT_MS;
    while (Date.now() < deadline) {
      if (this.startError) {
        throw new Error(
          `WebKitWebDriver could not start: ${this.startError.message} ` +
            '(scripts/setup installs it with the Debian package webkit2gtk-driver)',
        );
      }
      if (this.process.exitCode !== null) {
        throw new Error(`WebKitWebDriver ended with status ${this.process.exitCode}${this.recentOutput()}`);
      }
      try {
        const answer = await fetch(`${this.origin}/status`);
        if (answer.ok) return;
      } catch {
        // Not listening yet.
      }
      await sleep(POLL_MS);
    }
    throw new Error(
      `WebKitWebDriver did not answer on ${this.origin} within ${DEFAULT_WAIT_MS} ms${this.recentOutput()}`,
    );
  }

  /**
   * Ends the driver; with `everything`, also whatever it started that still runs (they share the driver's process
   * group), for when the session failed and the application may be waiting for a driver that is gone.
   */
  async stop(everything: boolean): Promise<void> {
    const pid = this.process.pid;
    if (pid !== undefined && this.process.exitCode === null && this.process.signalCode === null) {
      try {
        process.kill(everything ? -pid : pid, 'SIGTERM');
      } catch {
        // Already gone.
      }
    }
    await this.exited;
  }
}

/** One WebDriver command; gives the answer's `value`, or throws with the driver's error text. */
async function command<T>(
  origin: string,
  what: string,
  method: 'GET' | 'POST' | 'DELETE',
  path: string,
  body?: unknown,
  signal?: AbortSignal,
): Promise<T> {
  let answer: Response;
  try {
    answer = await fetch(`${origin}${path}`, {
      method,
      headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
  } catch (error) {
    throw new WebDriverError(what, 'no answer from WebKitWebDriver', String((error as Error).message ?? error));
  }
  const text = await answer.text();
  let value: unknown;
  try {
    value = (JSON.parse(text) as { value?: unknown }).value;
  } catch {
    throw new WebDriverError(what, `HTTP ${answer.status}`, text);
  }
  if (!answer.ok) {
    const failure = (value ?? {}) as { error?: string; message?: string };
    throw new WebDriverError(what, failure.error ?? `HTTP ${answer.status}`, failure.message ?? '');
  }
  return value as T;
}

/**
 * Starts WebKitWebDriver on a free port with `env` added to its environment (the app inherits it), and opens a
 * session on `binary`.
 */
export async function openWindowDriver(options: WindowDriverOptions): Promise<WindowDriver> {
  const port = await freePort();
  const driver = new DriverProcess(
    spawn(options.driver ?? 'WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...options.env },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    }),
    `http://127.0.0.1:${port}`,
  );
  let sessionId: string;
  try {
    await driver.waitUntilReady();
    const sessionTimeoutMs = options.sessionTimeoutMs ?? 120_000;
    const capabilities = {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: options.binary, args: options.args ?? [] } },
    };
    // An application that does not allow automation never answers: the driver waits for it for ever.
    const timeout = AbortSignal.timeout(sessionTimeoutMs);
    const session = await command<{ sessionId: string }>(
      driver.origin,
      `opening a session on ${options.binary}`,
      'POST',
      '/session',
      { capabilities },
      timeout,
    ).catch((error: Error) => {
      const hint = timeout.aborted ? ` (no session within ${sessionTimeoutMs} ms: is QV_AUTOMATION=1 in env?)` : '';
      throw new Error(`${error.message}${hint}${driver.recentOutput()}`);
    });
    sessionId = session.sessionId;
  } catch (error) {
    await driver.stop(true);
    throw error;
  }
  return new Session(driver, sessionId);
}

class Session implements WindowDriver {
  private readonly base: string;

  constructor(
    private readonly driver: DriverProcess,
    sessionId: string,
  ) {
    this.base = `/session/${sessionId}`;
  }

  /** Every command ends: a hung driver fails the step that waited, named, instead of the whole test's limit. */
  private send<T>(what: string, method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown): Promise<T> {
    const timeout = AbortSignal.timeout(COMMAND_TIMEOUT_MS);
    return command<T>(this.driver.origin, what, method, `${this.base}${path}`, body, timeout).catch(
      (error: Error) => {
        throw timeout.aborted ? new Error(`${error.message} (no answer within ${COMMAND_TIMEOUT_MS} ms)`) : error;
      },
    );
  }

  async waitFor(css: string, timeoutMs = DEFAULT_WAIT_MS): Promise<string> {
    const what = `finding "${css}"`;
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const found = await this.send<Record<string, string>>(what, 'POST', '/element', {
          using: 'css selector',
          value: css,
        });
        return found[ELEMENT_KEY];
      } catch (error) {
        if (!(error instanceof WebDriverError) || error.error !== 'no such element') throw error;
      }
      if (Date.now() >= deadline) throw new Error(`no element matches "${css}" within ${timeoutMs} ms`);
      await sleep(POLL_MS);
    }
  }

  async waitForText(text: string, timeoutMs = DEFAULT_WAIT_MS): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    let shown = '';
    for (;;) {
      shown = await this.execute<string>('return document.body ? document.body.innerText : "";');
      if (shown.includes(text)) return;
      if (Date.now() >= deadline) {
        throw new Error(`the page does not show "${text}" within ${timeoutMs} ms; it shows: ${shown.slice(0, 2_000)}`);
      }
      await sleep(POLL_MS);
    }
  }

  async click(elementId: string): Promise<void> {
    await this.send('clicking an element', 'POST', `/element/${elementId}/click`, {});
  }

  async type(elementId: string, text: string): Promise<void> {
    await this.send('typing into an element', 'POST', `/element/${elementId}/value`, { text, value: [...text] });
  }

  text(elementId: string): Promise<string> {
    return this.send<string>("reading an element's text", 'GET', `/element/${elementId}/text`);
  }

  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.send<T>('running a script', 'POST', '/execute/sync', { script, args });
  }

  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.send<T>('running an asynchronous script', 'POST', '/execute/async', { script, args });
  }

  async screenshot(file: string): Promise<void> {
    // WebKit takes the snapshot after the view's next paint; without GPU compositing (the application turns it off) a
    // page where nothing changes never paints again, so a transparent outline toggles until the snapshot is taken.
    await this.execute(
      `window.__qvRepaint = setInterval(() => {
         document.documentElement.style.outline = document.documentElement.style.outline ? '' : '1px solid transparent';
       }, 50);`,
    );
    let png: string;
    try {
      png = await this.send<string>('taking a screenshot', 'GET', '/screenshot');
    } finally {
      await this.execute("clearInterval(window.__qvRepaint); document.documentElement.style.outline = '';");
    }
    await mkdir(dirname(file), { recursive: true });
    await writeFile(file, Buffer.from(png, 'base64'));
  }

  async close(): Promise<void> {
    try {
      await this.send('ending the session', 'DELETE', '');
    } catch (error) {
      await this.driver.stop(true);
      throw error;
    }
    await this.driver.stop(false);
  }
}
