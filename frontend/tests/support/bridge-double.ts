// A stand-in for the native core: answers bound methods from handlers, records every call, emits events.
// Framework-free so the unit tests and the browser tests share it.

export type Handler = (...args: any[]) => unknown;
export type Handlers = Record<string, Handler>;

export interface RecordedCall {
  method: string;
  args: unknown[];
}

/** Answers that make a fresh install behave like a PC with no session and working permissions. */
export const DEFAULT_HANDLERS: Handlers = {
  GetLocation: () => null,
  CheckScreenCapturePermission: () => true,
  CheckAccessibilityPermission: () => true,
  GetMonitoringLimits: () => ({ activity: '', screenshot: '' }),
  GetDeviceInfo: () => ({
    device_code: 'AA:BB:CC:DD:EE:FF',
    device_name: 'FRONT-DESK-PC',
    type: 'desktop',
    category: 'PC',
    os: 'windows',
  }),
  CustomRequest: () => ({ ok: false, status: 404, text: 'not found' }),
};

export class BridgeDouble {
  readonly calls: RecordedCall[] = [];
  private handlers: Handlers;
  private listeners = new Map<string, ((...args: unknown[]) => void)[]>();

  constructor(handlers: Handlers = {}) {
    this.handlers = { ...DEFAULT_HANDLERS, ...handlers };
  }

  on(method: string, handler: Handler): this {
    this.handlers[method] = handler;
    return this;
  }

  /** The core's contract: resolve with the result, or reject with the plain error text. */
  async invoke(method: string, args: unknown[]): Promise<unknown> {
    this.calls.push({ method, args });
    const handler = this.handlers[method];
    if (!handler) return undefined;
    try {
      return await handler(...args);
    } catch (e) {
      throw typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
    }
  }

  callsTo(method: string): unknown[][] {
    return this.calls.filter((c) => c.method === method).map((c) => c.args);
  }

  subscribe(name: string, callback: (...args: unknown[]) => void): void {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), callback]);
  }

  emit(name: string, ...args: unknown[]): void {
    for (const callback of this.listeners.get(name) ?? []) callback(...args);
  }
}

/** A rejection as the core sends it: plain text. */
export function fail(text: string): never {
  throw text;
}

export function jsonResponse(status: number, data: unknown, headers: Record<string, string> = {}) {
  return { ok: status >= 200 && status < 300, status, data, headers };
}

/** An unsigned JWT carrying the given claims; the front end only reads the payload. */
export function makeToken(claims: Record<string, unknown>): string {
  const encode = (value: unknown) =>
    Buffer.from(JSON.stringify(value)).toString('base64').replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_');
  return `${encode({ alg: 'none', typ: 'JWT' })}.${encode(claims)}.signature`;
}
