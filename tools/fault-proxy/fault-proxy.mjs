#!/usr/bin/env node
// fault-proxy: a small HTTP proxy in front of one peer (s3rver in the tests) that injects faults by rule, in the
// rule shapes of the service simulator's /__sim/faults, plus a rate limit in bytes per second.
//
//   node fault-proxy.mjs --target http://127.0.0.1:PORT [--port N]
//
// Prints "🧰 [PROXY] Listening on http://127.0.0.1:PORT" once it serves. Requests keep their Host header, so the
// peer sees the names the client used. Rules (POST a rule or a list to /__sim/faults, GET lists, DELETE clears):
//   {"method": "PUT", "path": "/screenshot/.*", "fault": "status", "status": 503, "body": "...",
//    "content_type": "text/html", "charset": "ISO-8859-1", "times": 2}
//   "fault": "delay" + "seconds"; "hang"; "close" (half of the body, then the connection drops);
//   "redirect" + "location" (+ "status", 307 by default); "rate" + "bytes_per_second" (both directions).
// Faults that keep the answer back once the peer has the request: "drop_answer" (the peer answers, the client's
// connection is dropped without a byte of it), "hold_answer" (nothing until the rules are cleared, then the drop),
// "continue_drop" (a request that asks for "100 Continue" gets it, then the connection drops before the body is
// read; the peer never hears of it).
// "path" is a regular expression over the whole path (default any); without "times" a rule holds until cleared.
import { createServer, request as forward } from 'node:http';
import { Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';

const KINDS = ['delay', 'hang', 'status', 'close', 'redirect', 'drop_answer', 'hold_answer', 'continue_drop', 'rate'];

export function parseRule(rule) {
  if (typeof rule !== 'object' || rule === null || Array.isArray(rule)) {
    throw new Error('a fault rule must be a JSON object');
  }
  const kind = rule.fault;
  if (!KINDS.includes(kind)) throw new Error(`fault must be ${KINDS.slice(0, -1).join(', ')} or rate`);
  const pattern = rule.path ?? '.*';
  let path;
  try {
    path = new RegExp(`^(?:${pattern})$`);
  } catch (error) {
    throw new Error(`path is not a regular expression: ${error.message}`);
  }
  const whole = (key, min, max, fallback) => {
    const value = rule[key] ?? fallback;
    if (!Number.isInteger(value) || value < min || value > max) {
      throw new Error(`${key} must be a whole number from ${min} to ${max}`);
    }
    return value;
  };
  const parsed = { kind, method: rule.method ?? '', pattern, path, hits: 0 };
  if (rule.times !== undefined) parsed.remaining = whole('times', 1, 1_000_000);
  if (kind === 'delay') {
    if (typeof rule.seconds !== 'number' || rule.seconds < 0 || rule.seconds > 3600) {
      throw new Error('seconds must be a number from 0 to 3600');
    }
    parsed.seconds = rule.seconds;
  } else if (kind === 'status' || kind === 'close') {
    parsed.status = whole('status', 100, 599, kind === 'close' ? 200 : undefined);
    const charset = rule.charset ?? 'UTF-8';
    if (charset !== 'UTF-8' && charset !== 'ISO-8859-1') throw new Error('charset must be UTF-8 or ISO-8859-1');
    const text = rule.body ?? '';
    if (charset === 'ISO-8859-1' && /[^\u0000-\u00ff]/.test(text)) {
      throw new Error('body holds a character that ISO-8859-1 cannot write');
    }
    parsed.body = Buffer.from(text, charset === 'UTF-8' ? 'utf8' : 'latin1');
    const type = rule.content_type ?? (charset === 'UTF-8' ? 'application/xml' : 'text/plain');
    parsed.contentType = charset === 'UTF-8' ? type : `${type}; charset=ISO-8859-1`;
  } else if (kind === 'redirect') {
    parsed.status = whole('status', 300, 399, 307);
    if (typeof rule.location !== 'string' || !rule.location) throw new Error('location is required');
    parsed.location = rule.location;
  } else if (kind === 'rate') {
    parsed.bytesPerSecond = whole('bytes_per_second', 1, 1_000_000_000);
  }
  return parsed;
}

function describe(rule) {
  return {
    fault: rule.kind,
    method: rule.method || undefined,
    path: rule.pattern,
    times: rule.remaining,
    hits: rule.hits,
    seconds: rule.seconds,
    status: rule.status,
    location: rule.location,
    bytes_per_second: rule.bytesPerSecond,
  };
}

/** The rules in force; `hold` waits until a time passes or the rules are cleared. */
class FaultBook {
  rules = [];
  releases = new Set();

  add(rules) {
    this.rules.push(...rules);
  }

  take(method, path) {
    const rule = this.rules.find((r) => (!r.method || r.method === method) && r.path.test(path));
    if (!rule) return undefined;
    rule.hits += 1;
    if (rule.remaining !== undefined && --rule.remaining === 0) this.rules.splice(this.rules.indexOf(rule), 1);
    return rule;
  }

  clear() {
    this.rules = [];
    for (const release of this.releases) release();
    this.releases.clear();
  }

  hold(seconds) {
    return new Promise((resolve) => {
      const release = () => {
        clearTimeout(timer);
        this.releases.delete(release);
        resolve();
      };
      const timer = seconds === undefined ? undefined : setTimeout(release, seconds * 1000);
      this.releases.add(release);
    });
  }
}

/** Passes bytes on at most `bytesPerSecond`, in slices of a tenth of a second. */
function throttle(bytesPerSecond) {
  const slice = Math.max(1, Math.floor(bytesPerSecond / 10));
  return new Transform({
    async transform(chunk, _encoding, done) {
      for (let offset = 0; offset < chunk.length; offset += slice) {
        const part = chunk.subarray(offset, offset + slice);
        this.push(part);
        await new Promise((resolve) => setTimeout(resolve, (part.length / bytesPerSecond) * 1000));
      }
      done();
    },
  });
}

function replyJson(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
}

async function readBody(req) {
  const parts = [];
  for await (const part of req) parts.push(part);
  return Buffer.concat(parts).toString('utf8');
}

async function control(book, req, res) {
  if (req.method === 'GET') return replyJson(res, 200, book.rules.map(describe));
  if (req.method === 'DELETE') {
    book.clear();
    return replyJson(res, 200, []);
  }
  if (req.method !== 'POST') return replyJson(res, 405, { message: 'GET, POST or DELETE' });
  let given;
  try {
    given = JSON.parse(await readBody(req));
  } catch {
    return replyJson(res, 400, { message: 'the body must be a rule or a list of rules in JSON' });
  }
  const list = Array.isArray(given) ? given : [given];
  const rules = [];
  for (const [index, rule] of list.entries()) {
    try {
      rules.push(parseRule(rule));
    } catch (error) {
      return replyJson(res, 400, { message: `fault rule ${index + 1}: ${error.message}` });
    }
  }
  book.add(rules);
  replyJson(res, 201, book.rules.map(describe));
}

function cutMidBody(res, rule) {
  const body = rule.body.length ? rule.body : Buffer.from('<Error><Code>InternalError</Code></Error>');
  res.writeHead(rule.status, { 'Content-Type': rule.contentType, 'Content-Length': body.length });
  res.write(body.subarray(0, Math.floor(body.length / 2)), () => res.destroy());
}

// The client's connection ends without a byte of the answer, once the peer's whole answer is in (so that the peer
// has finished the request).
async function keepAnswerBack(book, rule, answer, res) {
  answer.resume();
  await new Promise((resolve) => answer.on('close', resolve));
  if (rule.kind === 'hold_answer') await book.hold();
  res.socket?.destroy();
}

function pass(book, target, req, res, rule) {
  const rate = rule?.kind === 'rate' ? rule.bytesPerSecond : undefined;
  const upstream = forward(
    { host: target.hostname, port: target.port, method: req.method, path: req.url, headers: req.headers },
    (answer) => {
      if (rule?.kind === 'drop_answer' || rule?.kind === 'hold_answer') return keepAnswerBack(book, rule, answer, res);
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      const steps = rate ? [answer, throttle(rate), res] : [answer, res];
      pipeline(steps).catch(() => res.destroy());
    },
  );
  upstream.on('error', (error) => {
    if (res.headersSent) return res.destroy();
    replyJson(res, 502, { message: `fault-proxy: ${error.message}` });
  });
  const steps = rate ? [req, throttle(rate), upstream] : [req, upstream];
  pipeline(steps).catch(() => upstream.destroy());
}

function pathOf(req) {
  return new URL(req.url, 'http://proxy').pathname;
}

// `rule` is the one already taken (null: none) for a request that asked for "100 Continue".
async function handle(book, target, req, res, rule = book.take(req.method, pathOf(req))) {
  if (pathOf(req) === '/__sim/faults') return control(book, req, res);
  switch (rule?.kind) {
    case 'delay':
      await book.hold(rule.seconds);
      return pass(book, target, req, res);
    case 'hang':
      await book.hold();
      return res.destroy();
    case 'status':
      res.writeHead(rule.status, { 'Content-Type': rule.contentType, 'Content-Length': rule.body.length });
      return res.end(rule.body);
    case 'close':
      return cutMidBody(res, rule);
    case 'redirect':
      res.writeHead(rule.status, { Location: rule.location, 'Content-Length': 0 });
      return res.end();
    case 'continue_drop':
      // Reached only by requests that did not ask for "100 Continue": the connection drops before any answer.
      return res.socket?.destroy();
    default:
      return pass(book, target, req, res, rule);
  }
}

// A request with "Expect: 100-continue" comes here before its body is sent.
function checkContinue(book, target, req, res) {
  const rule = pathOf(req) === '/__sim/faults' ? undefined : book.take(req.method, pathOf(req));
  res.writeContinue();
  if (rule?.kind === 'continue_drop') {
    res.socket?.write('', () => res.socket?.destroy());
    return Promise.resolve();
  }
  // null, not undefined: the rule was taken already, even when there was none.
  return handle(book, target, req, res, rule ?? null);
}

function options(args) {
  const found = { port: 0 };
  for (let i = 0; i < args.length; i += 2) {
    const [name, value] = [args[i], args[i + 1]];
    if (value === undefined) throw new Error(`${name} needs a value`);
    if (name === '--target') found.target = new URL(value);
    else if (name === '--port') found.port = Number(value);
    else throw new Error(`unknown option: ${name}`);
  }
  if (!found.target || found.target.protocol !== 'http:') throw new Error('--target needs an http:// URL');
  if (!Number.isInteger(found.port) || found.port < 0 || found.port > 65535) {
    throw new Error('--port needs a whole number from 0 to 65535');
  }
  return found;
}

function main() {
  let settings;
  try {
    settings = options(process.argv.slice(2));
  } catch (error) {
    console.error(`fault-proxy: ${error.message}\nusage: fault-proxy.mjs --target http://HOST:PORT [--port N]`);
    process.exit(2);
  }
  const book = new FaultBook();
  const failed = (res) => (error) => {
    if (!res.headersSent) replyJson(res, 500, { message: `fault-proxy: ${error.message}` });
    else res.destroy();
  };
  const server = createServer((req, res) => handle(book, settings.target, req, res).catch(failed(res)));
  server.on('checkContinue', (req, res) => checkContinue(book, settings.target, req, res).catch(failed(res)));
  server.listen(settings.port, '127.0.0.1', () => {
    console.log(`🧰 [PROXY] Listening on http://127.0.0.1:${server.address().port} for ${settings.target.origin}`);
  });
  const stop = () => {
    book.clear();
    server.close();
    server.closeAllConnections();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
