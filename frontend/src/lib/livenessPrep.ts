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

let cameraWrapperInstalled = false;

/**
 * Some web views refuse detailed video constraints; ask for plain video instead, keeping the audio wish.
 * Installed once per page life and kept for every later user of the camera.
 */
export function installCameraWrapper(): void {
  if (cameraWrapperInstalled) return;
  const devices = navigator.mediaDevices;
  if (!devices?.getUserMedia) {
    console.warn('[LivenessReact] No camera-opening function; skipping compatibility wrapper');
    return;
  }
  const original = devices.getUserMedia.bind(devices);
  devices.getUserMedia = async (constraints?: MediaStreamConstraints) => {
    if (!constraints || typeof constraints.video !== 'object') return original(constraints);
    try {
      return await original({ audio: constraints.audio, video: true });
    } catch (e) {
      console.warn('[LivenessReact] Camera request failed; retrying with video only:', e);
      return original({ video: true });
    }
  };
  cameraWrapperInstalled = true;
  console.log('[LivenessReact] getUserMedia patched for cross-platform compatibility');
}

async function probeCameraOrFail(settleMs: number): Promise<void> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ video: true });
    stream.getTracks().forEach((t) => t.stop());
    await delay(settleMs);
  } catch (e: any) {
    throw new Error(
      `Camera access denied or unavailable: ${e?.message ?? e}. Please ensure your camera is connected and permissions are granted.`,
    );
  }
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

export async function prepareLivenessSession(companyUUID: string, cameraSettleMs = 500): Promise<PreparedSession> {
  installCameraWrapper();
  await probeCameraOrFail(cameraSettleMs);
  const companyId = livenessCompanyId(companyUUID);
  if (!companyId) throw new Error('Company ID is missing. Please ensure the device is properly registered.');
  await core.SetCompanyUUID(companyId);
  const { credentials, region } = credentialsFrom(await core.CreateTemporaryCredentials({ name: 'liveness-check-app' }));
  const sessionId = sessionIdFrom(await core.CreateLivenessSession());
  return { region, sessionId, credentials };
}
