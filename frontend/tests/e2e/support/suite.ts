// One file's browser suite: the built front end served and one Chromium, started before its tests and closed after.
import { afterAll, beforeAll } from 'vitest';
import { launchChromium, openApp, type AppPage, type BrowserSession, type OpenOptions } from './browser';
import { serveDist, type StaticServer } from './static-server';

export interface Suite {
  server: StaticServer;
  /** Opens the app in a fresh browser context. */
  open(options?: OpenOptions): Promise<AppPage>;
}

/** Registers the file's start-up and tear-down; the server is there once its tests run. */
export function useServedApp(): Suite {
  const suite = {} as Suite;
  let chromium: BrowserSession;
  suite.open = (options) => openApp(chromium, suite.server.url, options);
  beforeAll(async () => {
    suite.server = await serveDist();
    chromium = await launchChromium();
  });
  afterAll(async () => {
    await chromium?.close();
    await suite.server?.close();
  });
  return suite;
}
