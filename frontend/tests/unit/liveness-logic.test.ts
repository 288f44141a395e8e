import { beforeEach, describe, expect, it, vi } from 'vitest';
import { chooseLivenessMethod } from '../../src/lib/livenessChoice';
import {
  dashboardResult,
  detectorErrorText,
  errorResult,
  failureText,
  interpretSuccess,
  kioskResult,
  MISMATCH_MESSAGE,
} from '../../src/lib/livenessResult';
import { interpretRecognition, recognitionForm, sendRecognition } from '../../src/lib/recognition';
import { credentialsFrom, livenessCompanyId, sessionIdFrom } from '../../src/lib/livenessPrep';
import { makeToken } from '../support/bridge-double';

describe('method choice', () => {
  beforeEach(() => localStorage.clear());

  const at = (iso: string) => () => new Date(iso);

  it('picks Rekognition below 0.2 and counts it; face recognition otherwise', () => {
    const now = at('2026-03-10T12:00:00Z');
    expect(chooseLivenessMethod({ now, random: () => 0.19 })).toBe(true);
    expect(chooseLivenessMethod({ now, random: () => 0.2 })).toBe(false);
    expect(localStorage.getItem('liveness_count')).toBe('1');
    expect(localStorage.getItem('liveness_date')).toBe('2026-03-10');
  });

  it('refuses the 31st Rekognition check of a UTC day without drawing', () => {
    const now = at('2026-03-10T12:00:00Z');
    for (let i = 0; i < 30; i++) expect(chooseLivenessMethod({ now, random: () => 0 })).toBe(true);
    const random = vi.fn(() => 0);
    expect(chooseLivenessMethod({ now, random })).toBe(false);
    expect(random).not.toHaveBeenCalled();
    expect(localStorage.getItem('liveness_count')).toBe('30');
  });

  it('restarts the count at UTC midnight, not local midnight', () => {
    localStorage.setItem('liveness_date', '2026-03-10');
    localStorage.setItem('liveness_count', '30');
    // 23:30 local (UTC-4/-5) on the 10th is already the 11th in UTC.
    expect(chooseLivenessMethod({ now: at('2026-03-11T03:30:00Z'), random: () => 0.1 })).toBe(true);
    expect(localStorage.getItem('liveness_date')).toBe('2026-03-11');
    expect(localStorage.getItem('liveness_count')).toBe('1');
  });

  it('keeps counting on the same UTC day even after local midnight', () => {
    localStorage.setItem('liveness_date', '2026-03-11');
    localStorage.setItem('liveness_count', '30');
    // 00:30 local on the 11th is 04:30/05:30 UTC on the 11th: still capped.
    expect(chooseLivenessMethod({ now: at('2026-03-11T05:30:00Z'), random: () => 0 })).toBe(false);
  });

  it('treats an unreadable count as zero', () => {
    localStorage.setItem('liveness_date', '2026-03-10');
    localStorage.setItem('liveness_count', 'lots');
    expect(chooseLivenessMethod({ now: at('2026-03-10T01:00:00Z'), random: () => 0 })).toBe(true);
    expect(localStorage.getItem('liveness_count')).toBe('1');
  });
});

describe('result interpretation', () => {
  it.each([
    ['recognition with confidence 80 is not live', { message: 'ok', confidence: '80.00' }, '80.00', 'not_live'],
    ['above 80 is live', { confidence: 80.01 }, 80.01, 'live'],
    ['confidence in the verdict text', { data: { data: 'Face is live (confidence): 97.456 ok' } }, '97.46', 'live'],
    ['confidenceScore', { confidenceScore: 42 }, 42, 'not_live'],
    ['data.confidence', { data: { confidence: 91 } }, 91, 'live'],
    ['liveness.confidence', { data: { data: { liveness: { confidence: 99 } } } }, 99, 'live'],
    ['no confidence, "verified" message', { message: 'Identity VERIFIED' }, 'N/A', 'live'],
    ['no confidence, no message', {}, 'N/A', 'live'],
    ['no confidence, other message', { message: 'Analysed' }, 'N/A', 'unknown'],
    ['a confidence that is not a number', { confidence: 'high' }, 'high', 'unknown'],
  ])('%s', (_n, payload, confidence, status) => {
    const r = interpretSuccess(payload);
    expect(r.confidence).toBe(confidence);
    expect(r.status).toBe(status);
  });

  it.each([
    [{ message: 'a', data: { message: 'b' } }, 'a'],
    [{ data: { message: 'b', data: { message: 'c' } } }, 'b'],
    [{ data: { data: { message: 'c' } } }, 'c'],
    [{}, 'Identity verified successfully'],
  ])('message of %j', (payload, message) => {
    expect(interpretSuccess(payload).message).toBe(message);
  });

  it.each([
    [{ data: { data: { recognition: { data: { user_id: 'u1' } } } } }, 'u1', 'u1'],
    [{ data: { recognition: { data: { user_id: 'u2' } } } }, 'u2', 'u2'],
    [{ recognition: { data: { user_id: 'u3' } } }, 'u3', 'u3'],
    [{ user_id: 'u4' }, undefined, 'u4'],
  ])('user id of %j: dashboard %s, kiosk %s', (payload, dashboard, kiosk) => {
    expect(interpretSuccess(payload).userId).toBe(dashboard);
    expect(interpretSuccess(payload, { acceptTopLevelUserId: true }).userId).toBe(kiosk);
  });

  const recognised = (userId: string) => ({
    confidence: '95.00',
    message: 'Face recognition completed',
    data: { data: { recognition: { data: { user_id: userId } } } },
  });

  it('a recognised user other than the signed-in employee gets the mismatch error', () => {
    const r = dashboardResult(recognised('other'), 'me', new Date('2026-01-01T00:00:00Z'));
    expect(r).toMatchObject({
      extractedStatus: 'error',
      extractedMessage: MISMATCH_MESSAGE,
      extractedUserId: 'other',
      detectedUserId: 'other',
      loggedInUserUuid: 'me',
      userMismatch: true,
      extractedConfidence: '95.00',
      timestamp: '2026-01-01T00:00:00.000Z',
    });
  });

  it('the signed-in employee keeps the interpreted verdict', () => {
    expect(dashboardResult(recognised('me'), 'me')).toMatchObject({ extractedStatus: 'live', extractedUserId: 'me' });
  });

  it('the kiosk names the user in the message', () => {
    expect(kioskResult({ ...recognised('u9'), message: 'Matched' }).extractedMessage).toBe('Matched (User ID: u9)');
  });

  it('an error payload becomes a failure result', () => {
    expect(errorResult({ message: 'Camera busy' })).toMatchObject({
      error: true,
      errorMessage: '{"message":"Camera busy"}',
      extractedStatus: 'error',
      extractedMessage: 'Unable to access camera. Please check your camera connection and permissions.',
      extractedConfidence: 'N/A',
    });
  });
});

describe('failure text, first match wins', () => {
  const CAMERA = 'Unable to access camera. Please check your camera connection and permissions.';
  const LIVENESS =
    'Liveness check failed. Please ensure you are directly facing the camera in a well-lit area, avoid dynamic movement, and try again.';
  const NO_FACE = 'No face detected. Please position your face clearly inside the camera frame.';
  const MULTIPLE = 'Multiple faces detected. Please make sure only one person is in the camera frame.';
  const TIMEOUT = 'Verification session timed out. Please try again.';
  const OTHER = 'Verification failed. Please look straight into the camera in a well-lit area and try again.';

  it.each([
    [undefined, 'Identity verification failed. Please try again.'],
    ['CAMERA not found, timeout', CAMERA],
    ['Invalid constraint', CAMERA],
    [{ message: 'Permission denied' }, CAMERA],
    ['LIVENESS_FAILED', LIVENESS],
    [{ error: 'liveness session failed: no face' }, LIVENESS],
    [{ liveness: { status: 'failed' } }, LIVENESS],
    [{ result: { status: 'failed' } }, LIVENESS],
    ['No face in frame', NO_FACE],
    ['FACE_NOT_FOUND', NO_FACE],
    ['Multiple faces present; timeout', MULTIPLE],
    ['more than one face', MULTIPLE],
    ['CONNECTION_TIMEOUT', TIMEOUT],
    [{ message: 42 }, OTHER],
    ['Server said no', OTHER],
  ])('%j', (payload, text) => {
    expect(failureText(payload)).toBe(text);
  });

  it.each([
    [{ state: 'CONNECTION_TIMEOUT', error: new Error('Websocket connection timed out') }, 'Websocket connection timed out'],
    [{ message: 'direct' }, 'direct'],
    ['plain', 'plain'],
    [{ state: 'RUNTIME_ERROR' }, '{"state":"RUNTIME_ERROR"}'],
    [undefined, 'Liveness detection failed'],
  ])('detector error %j → %s', (error, text) => {
    expect(detectorErrorText(error)).toBe(text);
  });
});

describe('face recognition answers', () => {
  const NOW = new Date('2026-02-02T10:00:00Z');

  it.each([
    [{ confidence: 80 }, '80.00'],
    [{ confidence: 97.456 }, '97.46'],
    [{ confidence: 0 }, '100.00'],
    [{}, '100.00'],
  ])('confidence of %j → %s, always live', (extra, confidence) => {
    const outcome = interpretRecognition(true, { status: 'success', data: { user_id: 'u1', ...extra } }, NOW);
    expect(outcome).toMatchObject({ ok: true, payload: { confidence, extractedStatus: 'live' } });
  });

  it('a match becomes the success payload', () => {
    const body = { status: 'success', message: 'Matched', data: { user_id: 'u1', confidence: 91, face_id: 'f', image_id: 'i' } };
    expect(interpretRecognition(true, body, NOW)).toEqual({
      ok: true,
      payload: {
        message: 'Matched',
        confidence: '91.00',
        extractedStatus: 'live',
        extractedMessage: 'Matched',
        timestamp: NOW.toISOString(),
        data: { data: { recognition: { data: { user_id: 'u1', face_id: 'f', image_id: 'i' } } } },
      },
    });
  });

  it.each([
    [false, { detail: { message: 'Collection missing' } }, 'Collection missing'],
    [false, { detail: { error: 'Bad image' } }, 'Bad image'],
    [false, { message: 'Too large' }, 'Too large'],
    [false, null, 'Face recognition failed'],
    [true, { status: 'failed', message: 'No match' }, 'No match'],
    [true, { status: 'success', data: {} }, 'Face not recognized. Please align your face and try again.'],
  ])('http ok %s with %j fails with %j', (ok, body, message) => {
    expect(interpretRecognition(ok, body, NOW)).toEqual({ ok: false, message });
  });

  it('sends the fields in order with the capture file name', () => {
    const form = recognitionForm('company-1', 'branch-1', new Blob(['x'], { type: 'image/jpeg' }));
    expect([...form.keys()]).toEqual(['collection_name', 'branch_id', 'threshold', 'file']);
    expect(form.get('collection_name')).toBe('company-1');
    expect(form.get('branch_id')).toBe('branch-1');
    expect(form.get('threshold')).toBe('80');
    expect((form.get('file') as File).name).toBe('recognition_capture.jpg');
  });
});

describe('liveness preparation answers', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [{ data: { data: { access_key_id: 'A', secret_access_key: 'S', session_token: 'T', region: 'eu-west-1' } } }, 'eu-west-1'],
    [{ data: { access_key_id: 'A', secret_access_key: 'S', session_token: 'T' } }, 'us-east-1'],
    [{ access_key_id: 'A', secret_access_key: 'S', session_token: 'T' }, 'us-east-1'],
  ])('credentials from %j', (answer, region) => {
    expect(credentialsFrom(answer)).toEqual({
      credentials: { accessKeyId: 'A', secretAccessKey: 'S', sessionToken: 'T' },
      region,
    });
  });

  it('an answer without a key is refused', () => {
    expect(() => credentialsFrom({ data: { region: 'x' } })).toThrow('No credentials returned from server. Please try again.');
  });

  it.each([
    [{ data: { data: { session_id: 'a' }, session_id: 'b' } }, 'a'],
    [{ data: { session_id: 'b' }, session_id: 'c' }, 'b'],
    [{ session_id: 'c', sessionId: 'd' }, 'c'],
    [{ sessionId: 'd' }, 'd'],
  ])('session id from %j', (answer, id) => {
    expect(sessionIdFrom(answer)).toBe(id);
  });

  it('a session answer without an id is refused', () => {
    expect(() => sessionIdFrom({ data: {} })).toThrow('Failed to create liveness session: no session_id returned');
  });

  it('finds the company in the prop, the stored profile, then the token', () => {
    localStorage.setItem('accessToken', makeToken({ companyId: 'from-token' }));
    expect(livenessCompanyId('')).toBe('from-token');
    localStorage.setItem('profileData', JSON.stringify({ company: { uuid: 'from-profile' } }));
    expect(livenessCompanyId('')).toBe('from-profile');
    expect(livenessCompanyId('given')).toBe('given');
  });
});

describe('the recognition request', () => {
  it('ends when the server never answers', async () => {
    const stalled = (_url: RequestInfo | URL, init?: RequestInit) =>
      new Promise<Response>((_resolve, reject) => init?.signal?.addEventListener('abort', () => reject(init.signal!.reason)));
    await expect(sendRecognition(new FormData(), stalled as typeof fetch, 10)).rejects.toMatchObject({
      name: 'TimeoutError',
    });
  });
});
