// The one place that talks to the native core: bound methods under window.App, events through window.runtime.

export type JsonObject = { [key: string]: any };

export interface CustomResponse {
  ok: boolean;
  status: number;
  data?: any;
  text?: string;
  headers?: Record<string, string>;
}

export interface LocationResult {
  loc?: string;
  city?: string;
  region?: string;
  country?: string;
  [key: string]: any;
}

/** One activity row as the core sends it (the fields the front end reads). */
/** Why this session cannot give activity (input counts, window titles) or screenshots; empty texts when it can. */
export interface MonitoringLimits {
  activity: string;
  screenshot: string;
}

export interface ActivityRecord {
  id: number;
  timestamp: string;
  app_title?: string;
  idle_time?: number;
  mouse_clicks?: number;
  key_presses?: number;
  app_usage?: string;
  screenshot_url?: string;
  is_uploaded?: boolean;
  upload_status?: string;
}

export interface DeviceInfo {
  device_code: string;
  device_name: string;
  type: string;
  category: string;
  os: string;
  [key: string]: string;
}

/** The bound methods the page calls, with their argument order. */
export interface CoreMethods {
  SetAPIBaseURL(baseURL: string): Promise<void>;
  CustomRequest(method: string, url: string, body: string, headers: Record<string, string>): Promise<CustomResponse>;
  LogError(message: string): Promise<void>;
  GetLocation(): Promise<LocationResult | null>;
  SetCommonMode(enabled: boolean): Promise<void>;
  SetProfileUUIDs(companyUUID: string, branchUUID: string, employeeUUID: string): Promise<void>;
  SetCompanyUUID(companyUUID: string): Promise<void>;
  SetAttendanceStatus(status: string, dayIdentifier: string): Promise<void>;
  SetAttendanceContext(accessToken: string, deviceUUID: string, dayIdentifier: string, refreshToken: string): Promise<void>;
  GetBranchDetails(branchCode: string): Promise<JsonObject>;
  GetDeviceInfo(): Promise<DeviceInfo>;
  CheckDeviceRegistration(deviceCode: string, accessToken: string): Promise<JsonObject>;
  RegisterDevice(deviceInfo: DeviceInfo, accessToken: string): Promise<JsonObject>;
  RegisterCommonDevice(
    deviceName: string,
    deviceCode: string,
    branchUUID: string,
    companyUUID: string,
    os: string,
  ): Promise<JsonObject>;
  CheckScreenCapturePermission(): Promise<boolean>;
  RequestScreenCapturePermission(): Promise<void>;
  CheckAccessibilityPermission(prompt: boolean): Promise<boolean>;
  GetMonitoringLimits(): Promise<MonitoringLimits>;
  OpenSystemSettings(pane: string): Promise<void>;
  GetEmployeeAnalytics(branchUUID: string, accessToken: string): Promise<JsonObject>;
  GetEmployeeList(companyUUID: string, branchUUID: string): Promise<any>;
  GetAvailableActions(employeeId: string): Promise<JsonObject>;
  GetAlsoWorking(branchUUID: string): Promise<JsonObject>;
  PostCommonAttendance(
    employeeUUID: string,
    deviceUUID: string,
    companyUUID: string,
    action: string,
    locationText: string,
    departmentUUID: string,
  ): Promise<JsonObject>;
  CreateTemporaryCredentials(payload: { name: string }): Promise<JsonObject>;
  CreateLivenessSession(): Promise<JsonObject>;
  GetLivenessResult(sessionId: string, confidenceThreshold: number): Promise<JsonObject>;
  GetRecentActivities(): Promise<ActivityRecord[] | null>;
  ReadScreenshotAsBase64(path: string): Promise<string>;
  MinimizeToTray(): Promise<void>;
  QuitApp(): Promise<void>;
}

export type MethodName = keyof CoreMethods;

export type CoreEvents = {
  'screenshot:capturing': [capturing: boolean];
  'screenshot:status': [status: string];
  'screenshot:synced': [synced: boolean];
  'close:confirmation': [payload: null];
};

/** Server origins the core was pointed at; each is absent unless set on the core. */
export interface RuntimeOrigins {
  api?: string;
  auth?: string;
  reverseGeocode?: string;
}

interface Runtime {
  EventsOn(name: string, callback: (...args: any[]) => void): (() => void) | void;
  BrowserOpenURL(url: string): void;
  Origins?: RuntimeOrigins;
}

declare global {
  interface Window {
    App?: Partial<CoreMethods>;
    runtime?: Runtime;
  }
}

/** A core method's failure; the core rejects with plain text, which becomes the message. */
export class CoreError extends Error {
  constructor(
    readonly method: string,
    message: string,
  ) {
    super(message);
    this.name = 'CoreError';
  }
}

function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return JSON.stringify(reason) ?? String(reason);
}

async function call<M extends MethodName>(method: M, args: unknown[]): Promise<Awaited<ReturnType<CoreMethods[M]>>> {
  const fn = window.App?.[method] as ((...a: unknown[]) => Promise<any>) | undefined;
  if (typeof fn !== 'function') throw new CoreError(method, `core method ${method} is not available`);
  try {
    return await fn(...args);
  } catch (reason) {
    throw new CoreError(method, errorText(reason));
  }
}

/** Typed access to the core; looked up at call time so the host may inject it at any point before use. */
export const core: CoreMethods = new Proxy({} as CoreMethods, {
  get: (_target, method: string) =>
    (...args: unknown[]) => call(method as MethodName, args),
});

export function onCoreEvent<E extends keyof CoreEvents>(name: E, handler: (...payload: CoreEvents[E]) => void): void {
  const runtime = window.runtime;
  if (!runtime?.EventsOn) {
    console.warn(`[FRONTEND] Event runtime missing; cannot subscribe to ${name}`);
    return;
  }
  runtime.EventsOn(name, handler as (...args: any[]) => void);
}

export function openExternalURL(url: string): void {
  if (window.runtime?.BrowserOpenURL) window.runtime.BrowserOpenURL(url);
  else window.open(url, '_blank');
}

/** Sends a failure to the core's front-end error log; a failing log call must never break the caller. */
export function reportError(message: string): void {
  core.LogError(message).catch((e) => console.warn('[FRONTEND] LogError failed:', e));
}
