// Debian's Chromium driven by playwright-core, with the bridge double behind the page's window.App.
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { BridgeDouble, type Handlers } from '../../support/bridge-double';

export const OUTPUT_DIR = resolve(import.meta.dirname, '../../../test-output');
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
];

export interface BrowserSession {
  browser: Browser;
  close(): Promise<void>;
}

/** One headless Chromium; playwright gives it a fresh temporary profile. */
export async function launchChromium(): Promise<BrowserSession> {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
  return { browser, close: () => browser.close() };
}

export interface AppPage {
  page: Page;
  context: BrowserContext;
  bridge: BridgeDouble;
  /** Sends a core event to the page. */
  emit(name: string, ...args: unknown[]): Promise<void>;
  screenshot(name: string): Promise<string>;
}

export interface OpenOptions {
  handlers?: Handlers;
  /** Browser storage set before the page's scripts run. */
  storage?: Record<string, string>;
  /** Fixes Math.random so the method choice is known: below 0.2 picks the liveness check. */
  random?: number;
  /** Makes the camera deliver only this size, as a webcam that cannot scale does. */
  cameraSize?: { width: number; height: number };
  /** Page zoom of the window at its minimum size: 2 lays the page out in half as many CSS pixels each way. */
  zoom?: number;
}

/** The window's opening and minimum size. */
export const WINDOW_SIZE = { width: 1150, height: 800 };

/** A window-sized context (at the given page zoom) with the camera allowed, in which nothing leaves the machine. */
export async function newAppContext(session: BrowserSession, zoom = 1): Promise<BrowserContext> {
  const context = await session.browser.newContext({
    viewport: { width: Math.round(WINDOW_SIZE.width / zoom), height: Math.round(WINDOW_SIZE.height / zoom) },
    deviceScaleFactor: zoom,
  });
  await context.grantPermissions(['camera']);
  // Any request to another host fails at once, as it would offline.
  await context.route(
    (target) => !target.hostname.startsWith('127.0.0.1'),
    (route) => route.abort('internetdisconnected'),
  );
  await context.routeWebSocket(/.*/, (socket) => socket.close({ code: 1011, reason: 'offline test' }));
  return context;
}

/** A page expression that settles once the screens' fade-in has finished; endless animations such as spinners are
 * left running. Both the Chromium pages and the real window wait on it before a screenshot.
 * A part shown later (data that arrived) fades in on its own, and a part removed while it fades cancels its fade, whose
 * `finished` then rejects: so it waits on every fade, settled either way, until none is left. */
export const FADE_IN_FINISHED = `(async () => {
  const fading = () =>
    document.getAnimations().filter((a) => a.playState !== 'finished' && a.effect?.getTiming().iterations !== Infinity);
  for (let found = fading(); found.length; found = fading()) await Promise.allSettled(found.map((a) => a.finished));
})()`;

/** Waits for the screens' fade-in, then saves a PNG. */
export async function saveScreenshot(page: Page, name: string): Promise<string> {
  await page.evaluate(`${FADE_IN_FINISHED}.then(() => null)`);
  await mkdir(OUTPUT_DIR, { recursive: true });
  const path = join(OUTPUT_DIR, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

export async function openApp(session: BrowserSession, url: string, options: OpenOptions = {}): Promise<AppPage> {
  const context = await newAppContext(session, options.zoom);
  const bridge = new BridgeDouble(options.handlers);
  await context.exposeFunction('__qvInvoke', async (method: string, args: unknown[]) => {
    try {
      return { ok: true, value: await bridge.invoke(method, args) };
    } catch (error) {
      return { ok: false, error: String(error) };
    }
  });
  await context.addInitScript(
    ({ storage, random }) => {
      if (!sessionStorage.getItem('__qvSeeded')) {
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
        sessionStorage.setItem('__qvSeeded', '1');
      }
      if (random !== undefined) Math.random = () => random;
    },
    { storage: options.storage ?? {}, random: options.random },
  );
  if (options.cameraSize) {
    await context.addInitScript((size) => {
      const devices = navigator.mediaDevices;
      const open = devices.getUserMedia.bind(devices);
      devices.getUserMedia = (constraints) =>
        open({ ...constraints, video: { width: { exact: size.width }, height: { exact: size.height } } });
    }, options.cameraSize);
  }
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('[page error]', error.message));
  await page.goto(url);
  return {
    page,
    context,
    bridge,
    emit: (name, ...args) => page.evaluate(([n, a]) => (window as any).__qvEmit(n, ...a), [name, args] as const),
    screenshot: (name) => saveScreenshot(page, name),
  };
}
