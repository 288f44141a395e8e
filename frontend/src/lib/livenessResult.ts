// Turns the identity checks' "success" and "error" payloads into the result the dialogs show.
import { at, firstPresent } from './values';

export type LivenessStatus = 'live' | 'not_live' | 'unknown' | 'error';

export interface Interpretation {
  message: string;
  confidence: string | number;
  status: LivenessStatus;
  userId?: string;
}

const CONFIDENCE_IN_TEXT = /confidence\):\s*([\d.]+)/;
const LIVE_THRESHOLD = 80;

function confidenceOf(d: any): string | number {
  const embedded = at(d, 'data.data');
  if (typeof embedded === 'string' && embedded.includes('confidence')) {
    const match = CONFIDENCE_IN_TEXT.exec(embedded);
    if (match) {
      const value = Number.parseFloat(match[1]);
      if (Number.isFinite(value)) return value.toFixed(2);
    }
  }
  return firstPresent(d, ['confidence', 'confidenceScore', 'data.confidence', 'data.data.liveness.confidence']) ?? 'N/A';
}

export function statusFor(confidence: string | number, message: string): LivenessStatus {
  if (confidence === 'N/A') return /verified|success/i.test(message) ? 'live' : 'unknown';
  const value = typeof confidence === 'number' ? confidence : Number.parseFloat(confidence);
  if (!Number.isFinite(value)) return 'unknown';
  return value > LIVE_THRESHOLD ? 'live' : 'not_live';
}

const USER_ID_PATHS = ['data.data.recognition.data.user_id', 'data.recognition.data.user_id', 'recognition.data.user_id'];

/** Reads a success payload; the kiosk also accepts a top-level `user_id`. */
export function interpretSuccess(d: any, { acceptTopLevelUserId = false } = {}): Interpretation {
  const message = firstPresent(d, ['message', 'data.message', 'data.data.message']) ?? 'Identity verified successfully';
  const confidence = confidenceOf(d);
  const paths = acceptTopLevelUserId ? [...USER_ID_PATHS, 'user_id'] : USER_ID_PATHS;
  const userId = firstPresent(d, paths);
  return {
    message: String(message),
    confidence,
    status: statusFor(confidence, String(message)),
    userId: userId ? String(userId) : undefined,
  };
}

const FAILURE_RULES: { needles: string[]; text: string }[] = [
  {
    needles: ['camera', 'invalid constraint', 'permission denied'],
    text: 'Unable to access camera. Please check your camera connection and permissions.',
  },
  {
    needles: ['liveness_failed', 'liveness session failed', 'liveness.status":"failed', 'status":"failed'],
    text: 'Liveness check failed. Please ensure you are directly facing the camera in a well-lit area, avoid dynamic movement, and try again.',
  },
  {
    needles: ['no face', 'face not found', 'face_not_found'],
    text: 'No face detected. Please position your face clearly inside the camera frame.',
  },
  {
    needles: ['multiple faces', 'more than one face'],
    text: 'Multiple faces detected. Please make sure only one person is in the camera frame.',
  },
  { needles: ['timeout'], text: 'Verification session timed out. Please try again.' },
];

/** The raw text of an error payload: itself, its `message`, its `error`, else its JSON. */
export function rawErrorText(e: unknown): string {
  if (typeof e === 'string') return e;
  const obj = e as Record<string, unknown>;
  if (typeof obj?.message === 'string') return obj.message;
  if (typeof obj?.error === 'string') return obj.error;
  return JSON.stringify(e) ?? String(e);
}

export function failureText(e: unknown): string {
  if (e === undefined || e === null || e === '') return 'Identity verification failed. Please try again.';
  const text = rawErrorText(e).toLowerCase();
  const rule = FAILURE_RULES.find((r) => r.needles.some((needle) => text.includes(needle)));
  return rule?.text ?? 'Verification failed. Please look straight into the camera in a well-lit area and try again.';
}

/** The text of an error reported by the liveness detector. */
export function detectorErrorText(error: any): string {
  if (typeof error?.error?.message === 'string' && error.error.message) return error.error.message;
  if (typeof error?.message === 'string' && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  try {
    const json = JSON.stringify(error);
    if (json) return json;
  } catch {
    // A cyclic error object has no JSON form; the generic text follows.
  }
  return 'Liveness detection failed';
}

export type LivenessRecord = Record<string, any> & {
  extractedConfidence: string | number;
  extractedStatus: LivenessStatus;
  extractedMessage: string;
  extractedUserId?: string;
  detectedUserId?: string;
  timestamp: string;
};

export const MISMATCH_MESSAGE =
  'You are not allowed to perform attendance with this device. Only logged in user is allowed.';

/** The dashboard's result: only the signed-in employee may go on to record attendance. */
export function dashboardResult(d: any, loggedInUserUuid: string, now = new Date()): LivenessRecord {
  const r = interpretSuccess(d);
  const timestamp = now.toISOString();
  if (r.userId && loggedInUserUuid && r.userId !== loggedInUserUuid) {
    return {
      ...d,
      extractedConfidence: r.confidence,
      extractedStatus: 'error',
      extractedMessage: MISMATCH_MESSAGE,
      extractedUserId: r.userId,
      detectedUserId: r.userId,
      loggedInUserUuid,
      userMismatch: true,
      timestamp,
    };
  }
  return {
    ...d,
    extractedConfidence: r.confidence,
    extractedStatus: r.status,
    extractedMessage: r.message,
    extractedUserId: r.userId,
    timestamp,
  };
}

export function kioskResult(d: any, now = new Date()): LivenessRecord {
  const r = interpretSuccess(d, { acceptTopLevelUserId: true });
  return {
    ...d,
    extractedConfidence: r.confidence,
    extractedStatus: r.status,
    extractedMessage: r.userId ? `${r.message} (User ID: ${r.userId})` : r.message,
    detectedUserId: r.userId,
    extractedUserId: r.userId,
    timestamp: now.toISOString(),
  };
}

export function errorResult(e: unknown, now = new Date()): LivenessRecord {
  return {
    error: true,
    errorMessage: typeof e === 'string' ? e : JSON.stringify(e),
    extractedStatus: 'error',
    extractedMessage: failureText(e),
    extractedConfidence: 'N/A',
    timestamp: now.toISOString(),
  };
}

/** The user a "live" result may record attendance for; none otherwise. */
export function actionableUserId(result: LivenessRecord): string | undefined {
  return result.extractedStatus === 'live' ? result.extractedUserId : undefined;
}
