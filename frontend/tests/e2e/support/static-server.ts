// Serves the built front end on a free loopback port, with the bridge runtime of the double injected into the page.
import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';

const DIST = resolve(import.meta.dirname, '../../../dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
};

/** The page side of the double: window.App forwards to the test through an exposed binding. */
const RUNTIME_SCRIPT = `<script>
(() => {
  const listeners = {};
  window.App = new Proxy({}, {
    get: (_t, method) => async (...args) => {
      const answer = await window.__qvInvoke(method, args);
      if (!answer.ok) throw answer.error;
      return answer.value;
    },
  });
  window.runtime = {
    EventsOn(name, callback) { (listeners[name] ||= []).push(callback); },
    BrowserOpenURL(url) { window.__qvInvoke('BrowserOpenURL', [url]); },
  };
  window.__qvEmit = (name, ...args) => (listeners[name] || []).forEach((cb) => cb(...args));
})();
</script>`;

export interface StaticServer {
  url: string;
  /** Paths served so far, to tell which chunks the page loaded. */
  served: string[];
  close(): Promise<void>;
}

export async function serveDist(): Promise<StaticServer> {
  const served: string[] = [];
  const server: Server = createServer(async (request, response) => {
    const path = new URL(request.url ?? '/', 'http://localhost').pathname;
    const file = normalize(join(DIST, path === '/' ? 'index.html' : path));
    if (!file.startsWith(DIST)) {
      response.writeHead(403).end();
      return;
    }
    try {
      let body: Buffer | string = await readFile(file);
      if (file.endsWith('index.html')) body = body.toString('utf8').replace('<head>', `<head>${RUNTIME_SCRIPT}`);
      served.push(path);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('static server has no port');
  return {
    url: `http://127.0.0.1:${address.port}/`,
    served,
    close: () => new Promise((done) => server.close(() => done())),
  };
}
