import { firstPresent } from './values';
import type { CustomResponse } from './bridge';

const SIGN_IN_BODY_TOKEN_PATHS = [
  'token',
  'data.token',
  'data.access_token',
  'data.accessToken',
  'accessToken',
  'jwt',
  'data.jwt',
];

const ACCESS_TOKEN_PATHS = ['accessToken', 'data.accessToken', 'token', 'data.token'];

function headerValue(headers: Record<string, string> | undefined, name: string): string | undefined {
  if (!headers) return undefined;
  const wanted = name.toLowerCase();
  const key = Object.keys(headers).find((k) => k.toLowerCase() === wanted);
  return key ? headers[key] : undefined;
}

/** The token of the sign-in answer: the "Set-Auth-Token" header first, then the body's usual places. */
export function signInToken(response: CustomResponse): string | undefined {
  return headerValue(response.headers, 'Set-Auth-Token') || firstPresent(response.data, SIGN_IN_BODY_TOKEN_PATHS);
}

/** The access token of a token-exchange or refresh answer. */
export function accessTokenFrom(data: unknown): string | undefined {
  return firstPresent(data, ACCESS_TOKEN_PATHS);
}
