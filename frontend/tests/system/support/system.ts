// One file's whole system: the peers, the core and a page in Chromium, started before its tests and stopped after.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import type { BrowserSession } from '../../e2e/support/browser';
import { openBrowser } from './pages';
import { Core, Peers, type SimOptions } from './stack';

export interface System {
  peers: Peers;
  core: Core;
  page: Page;
}

/** Registers the file's (or the describe block's) start-up and tear-down; the fields are there once its tests run.
 * `coreSettings` add to the core's environment; the core's home folder's name begins with `homeName`. */
export function useSystem(
  options: SimOptions = {},
  coreSettings: Record<string, string> = {},
  homeName?: string,
): System {
  const system = {} as System;
  let chromium: BrowserSession | undefined;
  beforeAll(async () => {
    system.peers = await Peers.start(options);
    system.core = new Core(system.peers, coreSettings, homeName);
    await system.core.start();
    const browser = await openBrowser();
    chromium = browser.chromium;
    system.page = await browser.context.newPage();
  });
  afterAll(async () => {
    await chromium?.close();
    await system.core?.quit().catch(() => undefined);
    await system.peers?.stop();
  });
  return system;
}
