import { describe, expect, it } from 'vitest';
import { signInErrorText } from '../../src/lib/signInErrors';
import { accessTokenFrom, signInToken } from '../../src/lib/tokens';
import { decodeTokenPayload } from '../../src/lib/jwt';
import { makeToken } from '../support/bridge-double';

describe('sign-in error text', () => {
  it.each([
    ['', 'An unknown error occurred during sign in.'],
    [
      'Invalid credentials: {"code":"VALIDATION_ERROR","message":"Bad input"} (Status: 401)',
      'Login failed. Please check your credentials.',
    ],
    ['Invalid credentials: {"message":"Validation failed"} (Status: 400)', 'Login failed. Please check your credentials.'],
    ['Invalid credentials: {"message":"Account locked"} (Status: 423)', 'Account locked'],
    // A body that is not a JSON object falls through to the status rules.
    ['Invalid credentials: Unauthorized (Status: 401)', 'Login failed. Please check your credentials.'],
    ['Invalid credentials: {"detail":"x"} (Status: 422)', 'Login failed. Please check your credentials.'],
    ['Invalid credentials: nope (Status: 403)', 'Access denied. Your account may not have permission to log in.'],
    ...['500', '502', '503', '504'].map((s) => [
      `Token exchange failed in Step 2 (Status: ${s}). Details: x`,
      'Server error. Please try again later or contact support.',
    ]),
    ...['Failed to fetch', 'NetworkError when attempting', 'request failed: connection refused'].map((m) => [
      m,
      'Network connection issue. Please check your internet connection and try again.',
    ]),
    ['Login validation failed', 'Login validation failed'],
    ['Error: Invalid credentials: Teapot (Status: 418) later', 'Teapot  later'],
    ['Failed to get access token in Step 2', 'Failed to get access token in Step 2'],
  ])('%j → %j', (message, expected) => {
    expect(signInErrorText(message)).toBe(expected);
  });
});

describe('sign-in token sources, in order', () => {
  it.each([
    ['header in canonical case', { headers: { 'Set-Auth-Token': 'H' }, data: { token: 'B' } }, 'H'],
    ['header in lower case', { headers: { 'set-auth-token': 'h' }, data: {} }, 'h'],
    ['data.token before nested', { data: { token: 'a', data: { token: 'b' } } }, 'a'],
    ['data.data.token', { data: { data: { token: 'b', access_token: 'c' } } }, 'b'],
    ['data.data.access_token', { data: { data: { access_token: 'c', accessToken: 'd' } } }, 'c'],
    ['data.data.accessToken', { data: { data: { accessToken: 'd' }, accessToken: 'e' } }, 'd'],
    ['data.accessToken', { data: { accessToken: 'e', jwt: 'f' } }, 'e'],
    ['data.jwt', { data: { jwt: 'f', data: { jwt: 'g' } } }, 'f'],
    ['data.data.jwt', { data: { data: { jwt: 'g' } } }, 'g'],
    ['nothing', { data: { user: {} } }, undefined],
  ])('%s', (_name, response, expected) => {
    expect(signInToken({ ok: true, status: 200, ...response })).toBe(expected);
  });

  it.each([
    [{ accessToken: 'a', data: { accessToken: 'b' } }, 'a'],
    [{ data: { accessToken: 'b' }, token: 'c' }, 'b'],
    [{ token: 'c', data: { token: 'd' } }, 'c'],
    [{ data: { token: 'd' } }, 'd'],
    [{}, undefined],
  ])('access token of %j', (data, expected) => {
    expect(accessTokenFrom(data)).toBe(expected);
  });
});

describe('token payload', () => {
  it('decodes base64url segments with non-ASCII claims', () => {
    const token = makeToken({ name: 'Zoë Ångström', exp: 42 });
    expect(decodeTokenPayload(token)).toEqual({ name: 'Zoë Ångström', exp: 42 });
  });

  it.each(['', 'abc', 'a.!!!.c', 'a.bnVsbA.c'])('unreadable token %j gives null', (token) => {
    expect(decodeTokenPayload(token)).toBeNull();
  });
});
