// Preparation of a Rekognition liveness check: camera, company, temporary credentials and a session.
import { core } from './bridge';
import { decodeTokenPayload } from './jwt';
import { StorageKey, readJson, readText } from './storage';
import { delay, firstPresent } from './values';

export interface TemporaryCredentials {
  accessKeyId: string;
  secretAccessKey: string;
  sessionToken?: string;
}

export interface PreparedSession {
  region: string;
  sessionId: string;
  credentials: TemporaryCredentials;
}

const DEFAULT_REGION = 'us-east-1';

/**
 * Some web views refuse the detector's detailed video constraints; while a liveness check is on screen, ask for
 * plain video instead, keeping the audio wish. Returns the function that puts the web view's own camera opening back,
 * so later users of the camera (face recognition with its chosen device and size) get exactly what they ask for.
 */
export function installCameraWrapper(): () => void {
  const devices = navigator.mediaDevices;
  if (!devices?.getUserMedia) {
    console.warn('[LivenessReact] No camera-opening function; skipping compatibility wrapper');
    return () => {};
  }
  const ownBefore = Object.getOwnPropertyDescriptor(devices, 'getUserMedia');
  const original = devices.getUserMedia.bind(devices);
  const wrapper = async (constraints?: MediaStreamConstraints) => {
    if (!constraints || typeof constraints.video !== 'object') return original(constraints);
    try {
      return await original({ audio: constraints.audio, video: true });
    } catch (e) {
      console.warn('[LivenessReact] Camera request failed; retrying with video only:', e);
      return original({ video: true });
    }
  };
  devices.getUserMedia = wrapper;
  console.log('[LivenessReact] getUserMedia patched for cross-platform compatibility');
  return () => {
    if (devices.getUserMedia !== wrapper) return;
    if (ownBefore) Object.defineProperty(devices, 'getUserMedia', ownBefore);
    else delete (devices as { getUserMedia?: unknown }).getUserMedia;
  };
}

/** Thrown when the check was closed while it prepared: nothing more is started, nothing is reported. */
export class PreparationCancelled extends Error {
  constructor() {
    super('liveness preparation cancelled');
    this.name = 'PreparationCancelled';
  }
}

async function probeCameraOrFail(settleMs: number): Promise<void> {
  let stream: MediaStream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ video: true });
  } catch (e: any) {
    throw new Error(
      `Camera access denied or unavailable: ${e?.message ?? e}. Please ensure your camera is connected and permissions are granted.`,
    );
  }
  stream.getTracks().forEach((t) => t.stop());
  await delay(settleMs);
}

/** The company: the given id, else the stored profile's, else the stored access token's claims. */
export function livenessCompanyId(given: string): string {
  if (given) return given;
  const fromProfile = firstPresent(readJson(StorageKey.profileData), ['company_uuid', 'company.uuid']);
  if (fromProfile) return fromProfile;
  const claims = decodeTokenPayload(readText(StorageKey.accessToken));
  return firstPresent(claims, ['company_uuid', 'companyId']) ?? '';
}

export function credentialsFrom(result: any): { credentials: TemporaryCredentials; region: string } {
  const source = firstPresent(result, ['data.data', 'data']) ?? result;
  if (!source?.access_key_id) throw new Error('No credentials returned from server. Please try again.');
  return {
    credentials: {
      accessKeyId: source.access_key_id,
      secretAccessKey: source.secret_access_key,
      sessionToken: source.session_token,
    },
    region: source.region || DEFAULT_REGION,
  };
}

export function sessionIdFrom(result: any): string {
  const id = firstPresent(result, ['data.data.session_id', 'data.session_id', 'session_id', 'sessionId']);
  if (!id) throw new Error('Failed to create liveness session: no session_id returned');
  return String(id);
}

/** Prepares one check; once `cancelled` says so, it starts no further step and fails with PreparationCancelled. */
export async function prepareLivenessSession(
  companyUUID: string,
  cancelled: () => boolean = () => false,
  cameraSettleMs = 500,
): Promise<PreparedSession> {
  const step = async <T>(work: () => Promise<T> | T): Promise<T> => {
    if (cancelled()) throw new PreparationCancelled();
    const value = await work();
    if (cancelled()) throw new PreparationCancelled();
    return value;
  };
  await step(() => probeCameraOrFail(cameraSettleMs));
  const companyId = livenessCompanyId(companyUUID);
  if (!companyId) throw new Error('Company ID is missing. Please ensure the device is properly registered.');
  await step(() => core.SetCompanyUUID(companyId));
  const { credentials, region } = credentialsFrom(
    await step(() => core.CreateTemporaryCredentials({ name: 'liveness-check-app' })),
  );
  const sessionId = sessionIdFrom(await step(() => core.CreateLivenessSession()));
  return { region, sessionId, credentials };
}
