// The README's run command out of the box: without credentials it starts the demo stack and the page reaches the
// welcome screen; with a .env in the app-data folder it runs the application as configured, without the demo. The
// application runs headless with its loopback bridge, so the page is looked at in Chromium and QuitApp ends the run.
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, newAppContext, saveScreenshot } from '../e2e/support/browser';
import { startProcess, type Running } from './support/processes';

const ROOT = resolve(import.meta.dirname, '../../..');
const TOKEN = 'run-script-token';
// scripts/run builds the release tree first when it is out of date.
const BUILD_MS = 600_000;
const BRIDGE_LINE = /\[BRIDGE\] Listening on (http:\/\/127\.0\.0\.1:\d+)/;

let home = '';
let run: Running | undefined;

beforeEach(async () => {
  home = await mkdtemp(join(tmpdir(), 'qv-run-'));
});

afterEach(async () => {
  await run?.stop('SIGKILL').catch(() => undefined);
  run = undefined;
  await rm(home, { recursive: true, force: true });
});

/** scripts/run with nothing configured but what is given here, the application headless behind its bridge. */
function startRun(env: Record<string, string>): Running {
  return startProcess(
    'scripts/run',
    join(ROOT, 'scripts/run'),
    [],
    {
      HOME: home,
      APPDATA: undefined,
      XDG_CONFIG_HOME: undefined,
      SPACES_ACCESS_KEY_ID: undefined,
      SPACES_SECRET_ACCESS_KEY: undefined,
      EMPLOYEE_API_TOKEN: undefined,
      ALSO_WORKING_API_SECRET_KEY: undefined,
      QV_HEADLESS: '1',
      QV_BRIDGE_ADDR: '127.0.0.1:0',
      QV_BRIDGE_TOKEN: TOKEN,
      ...env,
    },
  );
}

/** QuitApp through the bridge, then the script's own end; gives its exit code. */
async function quit(running: Running, bridge: string): Promise<number | null> {
  await fetch(`${bridge}/__qv/call`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${TOKEN}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ method: 'QuitApp', args: [] }),
  });
  const deadline = Date.now() + 60_000;
  while (!running.exited() && Date.now() < deadline) await new Promise((wake) => setTimeout(wake, 100));
  return running.stop();
}

describe('scripts/run', () => {
  it(
    'starts the demo when no credentials are configured, and its page opens on the welcome screen',
    async () => {
      run = startRun({});
      await run.waitForLine(/No credentials configured: starting the demo .* To use the real service/, {
        timeoutMs: BUILD_MS,
      });
      const [, bridge] = await run.waitForLine(BRIDGE_LINE, { timeoutMs: BUILD_MS });
      expect(run.output()).toMatch(/Demo: service simulator: API http:\/\/127\.0\.0\.1:\d+/);

      const chromium = await launchChromium();
      try {
        const page = await (await newAppContext(chromium)).newPage();
        await page.goto(`${bridge}/?token=${TOKEN}`);
        await page.getByRole('button', { name: /Individual Mode/ }).waitFor();
        await saveScreenshot(page, 'run-script-demo-welcome');
      } finally {
        await chromium.close();
      }
      // The demo stops its peers and removes its temporary home once the application has ended.
      expect(await quit(run, bridge)).toBe(0);
    },
    BUILD_MS * 2,
  );

  it(
    'runs the application as configured when a .env holds credentials',
    async () => {
      const appData = join(home, 'appdata');
      const envFile = join(appData, 'Velmora', 'QV Desktop', '.env');
      await mkdir(join(appData, 'Velmora', 'QV Desktop'), { recursive: true });
      await writeFile(envFile, 'EMPLOYEE_API_TOKEN=configured-token\n');
      run = startRun({ APPDATA: appData });
      const [, bridge] = await run.waitForLine(BRIDGE_LINE, { timeoutMs: BUILD_MS });
      expect(run.output()).toContain(`.env file loaded from: ${envFile}`);
      expect(run.output()).not.toMatch(/No credentials configured|Demo:/);
      expect(await quit(run, bridge)).toBe(0);
    },
    BUILD_MS * 2,
  );
});
