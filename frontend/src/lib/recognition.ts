// The face-recognition request the web view sends straight to the API server, and how its answer is read.
import { apiBaseURL } from './config';
import { at } from './values';

export const RECOGNITION_FILE_NAME = 'recognition_capture.jpg';

export function recognitionUrl(base = apiBaseURL()): string {
  return `${base}/dev-aws/api/v1/recognition`;
}

export function recognitionForm(companyId: string, branchId: string, image: Blob): FormData {
  const form = new FormData();
  form.append('collection_name', companyId);
  form.append('branch_id', branchId);
  form.append('threshold', '80');
  form.append('file', image, RECOGNITION_FILE_NAME);
  return form;
}

export type RecognitionOutcome = { ok: true; payload: Record<string, any> } | { ok: false; message: string };

function messageOf(source: any): string | undefined {
  const text = source?.message ?? source?.error;
  return typeof text === 'string' && text ? text : undefined;
}

/** Reads the recognition answer into the "success" payload, or the failure message. */
export function interpretRecognition(httpOk: boolean, body: any, now = new Date()): RecognitionOutcome {
  if (!httpOk) {
    const detail = body && typeof body.detail === 'object' && body.detail !== null ? body.detail : body;
    return { ok: false, message: messageOf(detail) ?? 'Face recognition failed' };
  }
  const userId = at(body, 'data.user_id');
  if (body?.status !== 'success' || !userId) {
    return { ok: false, message: body?.message || 'Face not recognized. Please align your face and try again.' };
  }
  const confidence = Number(at(body, 'data.confidence'));
  return {
    ok: true,
    payload: {
      message: body.message || 'Face recognition completed',
      confidence: confidence ? confidence.toFixed(2) : '100.00',
      extractedStatus: 'live',
      extractedMessage: body.message || 'Face recognition succeeded',
      timestamp: now.toISOString(),
      data: { data: { recognition: { data: { user_id: userId, face_id: body.data.face_id, image_id: body.data.image_id } } } },
    },
  };
}

/** A recognition answer takes a second or two; one that has not come after this never will. */
const RECOGNITION_TIMEOUT_MS = 60_000;

export async function sendRecognition(
  form: FormData,
  fetchFn: typeof fetch = fetch,
  timeoutMs = RECOGNITION_TIMEOUT_MS,
): Promise<RecognitionOutcome> {
  const response = await fetchFn(recognitionUrl(), {
    method: 'POST',
    headers: { Accept: 'application/json' },
    body: form,
    signal: AbortSignal.timeout(timeoutMs),
  });
  let body: any = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  return interpretRecognition(response.ok, body);
}
