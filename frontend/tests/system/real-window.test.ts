// The application itself — the WebKitGTK window with the web-view transport of the bridge — driven through
// WebKitWebDriver against the simulator: what Chromium cannot show about the real web view.
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FADE_IN_FINISHED, OUTPUT_DIR } from '../e2e/support/browser';
import { ACCOUNT, BRANCH_CODE } from './support/pages';
import { coreEnvironment, Peers } from './support/stack';
import { openWindowDriver, type WindowDriver } from './support/webdriver';

let peers: Peers;
let window: WindowDriver | undefined;

beforeEach(async () => {
  peers = await Peers.start();
});

afterEach(async () => {
  await window?.close();
  window = undefined;
  await peers?.stop();
});

async function openWindow(): Promise<WindowDriver> {
  const home = mkdtempSync(join(peers.folder, 'home-'));
  window = await openWindowDriver({
    binary: process.env.QV_DESKTOP_BINARY!,
    env: { ...coreEnvironment(peers, home), QV_AUTOMATION: '1' },
  });
  return window;
}

/** Waits for the screens' fade-in and the frame after it, then saves a PNG. */
async function screenshot(driver: WindowDriver, name: string): Promise<void> {
  await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     ${FADE_IN_FINISHED}.then(() => requestAnimationFrame(() => done(null)));`,
  );
  await driver.screenshot(join(OUTPUT_DIR, `${name}.png`));
}

/** Clicks the button whose text contains `text`, as a user would find it. */
async function clickButton(driver: WindowDriver, text: string): Promise<void> {
  await driver.waitForText(text);
  const clicked = await driver.execute<boolean>(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.includes(arguments[0]));
     if (button) button.click();
     return Boolean(button);`,
    text,
  );
  expect(clicked, `a button saying "${text}"`).toBe(true);
}

describe('the real window', () => {
  it('signs in against the service and shows the dashboard, with calls, storage and events in the web view', async () => {
    const driver = await openWindow();
    await driver.waitForText('Welcome to Quorvane');
    await screenshot(driver, 'window-welcome');
    const painted = await driver.execute<number | null>(
      "return performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null",
    );
    console.info(`[real window] first contentful paint of the welcome screen: ${painted} ms after navigation`);
    await clickButton(driver, 'Individual Mode');
    await driver.type(await driver.waitFor('#email'), ACCOUNT.email);
    await driver.type(await driver.waitFor('#password'), ACCOUNT.password);
    await clickButton(driver, 'Login');
    await driver.waitForText('Hello Alice Moreau');
    const hasCamera = await driver.executeAsync<boolean>(
      `const done = arguments[arguments.length - 1];
       navigator.mediaDevices.enumerateDevices().then(
         (devices) => done(devices.some((d) => d.kind === 'videoinput')),
         () => done(false),
       );`,
    );
    if (!hasCamera) {
      // Without a camera the page first asks for the missing permission.
      await driver.waitForText('Permissions Required');
      await screenshot(driver, 'window-permissions');
      await clickButton(driver, 'Close');
    }
    await driver.waitForText('Ben Okafor');
    await screenshot(driver, 'window-dashboard');

    expect(await driver.execute<string>('return document.title')).toBe('qv-desktop');
    expect(await driver.execute<string | null>("return localStorage.getItem('mode')")).toBe('individual');
    // The core's capture cycle reports its gate to the page: no attendance yet, so it is closed.
    const status = await driver.executeAsync<string>(
      "const done = arguments[arguments.length - 1]; window.runtime.EventsOn('screenshot:status', (s) => done(s));",
    );
    expect(status).toMatch(/^Disabled/);
    const devices = await peers.sim.inspect<{ category: string }[]>('devices');
    expect(devices.map((d) => d.category)).toEqual(['PERSONAL']);
  });

  it('sets the PC up as a kiosk and shows the kiosk home', async () => {
    const driver = await openWindow();
    await clickButton(driver, 'Common Mode');
    await driver.type(await driver.waitFor('#branch-code'), BRANCH_CODE);
    await clickButton(driver, 'Continue');
    await driver.waitForText('Branch Verified');
    await clickButton(driver, 'Continue');
    await driver.waitForText('Start Attendance');
    await driver.waitForText('Ben Okafor');
    await screenshot(driver, 'window-kiosk-home');
    const devices = await peers.sim.inspect<{ category: string; integration_status: string }[]>('devices');
    expect(devices.map((d) => [d.category, d.integration_status])).toEqual([['COMMON', 'APPROVED']]);
  });
});
