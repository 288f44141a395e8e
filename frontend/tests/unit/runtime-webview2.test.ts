// The page runtime's WebView2 transport, run against a fake chrome.webview: calls go out as JSON texts with an id,
// answers with that id settle them, events reach their handlers, and the page says once that it is ready.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const source = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../../../src/shell/runtime/runtime.js'),
  'utf8',
);

type HostListener = (e: { data: unknown }) => void;

interface FakeWindow {
  __qvConfig: unknown;
  chrome: {
    webview: { postMessage(text: string): void; addEventListener(type: string, listener: HostListener): void };
  };
  App?: Record<string, (...args: unknown[]) => Promise<unknown>>;
  runtime?: {
    EventsOn(name: string, callback: (...args: unknown[]) => void): () => void;
    BrowserOpenURL(url: string): void;
  };
}

function startRuntime() {
  const posted: Record<string, unknown>[] = [];
  let listener: HostListener = () => {};
  const window: FakeWindow = {
    __qvConfig: { transport: 'webview2', methods: ['Greet', 'Fail'], origins: {} },
    chrome: {
      webview: {
        postMessage: (text: string) => posted.push(JSON.parse(text)),
        addEventListener: (type: string, received: HostListener) => {
          if (type === 'message') listener = received;
        },
      },
    },
  };
  const document = { readyState: 'complete', addEventListener() {} };
  new Function('window', 'document', source)(window, document);
  return { window, posted, fromHost: (data: unknown) => listener({ data }) };
}

describe('the WebView2 transport of the page runtime', () => {
  it('says it is ready, then sends calls with ids and settles each by its own answer', async () => {
    const { window, posted, fromHost } = startRuntime();
    expect(posted).toEqual([{ kind: 'ready' }]);
    const greeting = window.App!.Greet('Ana');
    const failure = window.App!.Fail();
    expect(posted.slice(1)).toEqual([
      { kind: 'call', id: 1, method: 'Greet', args: ['Ana'] },
      { kind: 'call', id: 2, method: 'Fail', args: [] },
    ]);
    fromHost({ kind: 'answer', id: 2, answer: { error: 'no luck' } });
    fromHost({ kind: 'answer', id: 1, answer: { result: 'Hello Ana' } });
    // An answer to no pending call changes nothing.
    fromHost({ kind: 'answer', id: 1, answer: { result: 'again' } });
    await expect(greeting).resolves.toBe('Hello Ana');
    await expect(failure).rejects.toBe('no luck');
  });

  it('hands events to their handlers with the payload as arguments, and links to the host', () => {
    const { window, posted, fromHost } = startRuntime();
    const seen: unknown[][] = [];
    window.runtime!.EventsOn('screenshot:status', (...args) => seen.push(args));
    fromHost({ kind: 'event', name: 'screenshot:status', args: ['Active'] });
    fromHost({ kind: 'event', name: 'other', args: [1] });
    expect(seen).toEqual([['Active']]);
    window.runtime!.BrowserOpenURL('https://example.com/');
    expect(posted.at(-1)).toEqual({ kind: 'openURL', url: 'https://example.com/' });
  });
});
