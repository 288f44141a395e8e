// The permissions record and the checks that fill it.
import { core, type MonitoringLimits } from './bridge';
import { StorageKey, readText, writeText } from './storage';

export type PermissionState = 'prompt' | 'granted' | 'denied';

export interface Permissions {
  internet: boolean;
  camera: PermissionState;
  location: PermissionState;
  screenshot: PermissionState;
  activity: PermissionState;
}

export type PermissionName = Exclude<keyof Permissions, 'internet'>;

export function initialPermissions(): Permissions {
  return { internet: navigator.onLine, camera: 'prompt', location: 'prompt', screenshot: 'prompt', activity: 'prompt' };
}

export function allGranted(p: Permissions): boolean {
  return p.camera === 'granted' && p.location === 'granted' && p.screenshot === 'granted' && p.activity === 'granted';
}

const grantedOrDenied = (granted: boolean): PermissionState => (granted ? 'granted' : 'denied');

/** Asks the web view's permission query for the camera; null when it cannot be asked. */
export async function queryCameraPermission(): Promise<PermissionStatus | null> {
  try {
    if (!navigator.permissions?.query) return null;
    return await navigator.permissions.query({ name: 'camera' as PermissionName & globalThis.PermissionName });
  } catch {
    return null;
  }
}

export function rememberCameraGranted(): void {
  writeText(StorageKey.cameraPermission, 'granted');
}

/** Opens the camera once and closes it at once; resolves true when it could be opened. */
export async function probeCamera(): Promise<boolean> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ video: true });
    stream.getTracks().forEach((t) => t.stop());
    return true;
  } catch {
    return false;
  }
}

/** The camera request of sign-in and of the permission dialog's "Grant". */
export async function requestCamera(): Promise<PermissionState> {
  if (readText(StorageKey.cameraPermission) === 'granted') return 'granted';
  const status = await queryCameraPermission();
  if (status?.state === 'granted') {
    rememberCameraGranted();
    return 'granted';
  }
  const granted = await probeCamera();
  writeText(StorageKey.cameraPermission, granted ? 'granted' : 'denied');
  return grantedOrDenied(granted);
}

export async function checkScreenshotPermission(): Promise<PermissionState> {
  try {
    return grantedOrDenied(await core.CheckScreenCapturePermission());
  } catch {
    return 'prompt';
  }
}

export async function checkActivityPermission(prompt = false): Promise<PermissionState> {
  try {
    return grantedOrDenied(await core.CheckAccessibilityPermission(prompt));
  } catch {
    return 'prompt';
  }
}

export const NO_LIMITS: MonitoringLimits = { activity: '', screenshot: '' };

/** What the core says this session cannot give; none when it cannot be asked. */
export async function monitoringLimits(): Promise<MonitoringLimits> {
  try {
    const limits = await core.GetMonitoringLimits();
    return { activity: limits?.activity ?? '', screenshot: limits?.screenshot ?? '' };
  } catch {
    return NO_LIMITS;
  }
}

/**
 * The camera state for the permission refresh: a stored grant wins; otherwise the permission query, whose later
 * changes are reported through `onChange`. Null when nothing could be learnt (the value stays).
 */
export async function cameraPermissionState(onChange: (state: PermissionState) => void): Promise<PermissionState | null> {
  if (readText(StorageKey.cameraPermission) === 'granted') return 'granted';
  const status = await queryCameraPermission();
  if (!status) return null;
  const follow = () => {
    const state = status.state as PermissionState;
    if (state === 'granted') rememberCameraGranted();
    return state;
  };
  status.onchange = () => onChange(follow());
  return follow();
}
