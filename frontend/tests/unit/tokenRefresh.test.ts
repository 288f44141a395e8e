import { beforeEach, describe, expect, it, vi } from 'vitest';
import { isRefreshDue, silentTokenRefresh } from '../../src/lib/tokenRefresh';
import { config } from '../../src/lib/config';
import { jsonResponse, makeToken } from '../support/bridge-double';
import { installBridgeDouble } from '../support/install-double';

const NOW_MS = 1_800_000_000_000;
const nowS = NOW_MS / 1000;

function storeSession(expiresInS: number) {
  localStorage.setItem('accessToken', makeToken({ exp: nowS + expiresInS }));
  localStorage.setItem('refreshToken', 'REFRESH');
  localStorage.setItem('mode', 'individual');
}

describe('refresh timing', () => {
  it.each([
    [601, false],
    [600, false],
    [599, true],
    [-5, true],
  ])('token expiring in %i s → due %s', (inS, due) => {
    expect(isRefreshDue(makeToken({ exp: nowS + inS }), NOW_MS)).toBe(due);
  });

  it('a token without exp is never refreshed', () => {
    expect(isRefreshDue(makeToken({ sub: 'x' }), NOW_MS)).toBe(false);
  });
});

describe('silent token refresh', () => {
  const hooks = () => ({ logout: vi.fn(), refreshed: vi.fn(), now: () => NOW_MS });

  beforeEach(() => localStorage.clear());

  it('sends the refresh token and stores the new access token without replacing the refresh token', async () => {
    storeSession(100);
    const bridge = installBridgeDouble({ CustomRequest: () => jsonResponse(200, { data: { token: 'NEW' } }) });
    const h = hooks();
    expect(await silentTokenRefresh(h)).toBe('refreshed');
    expect(bridge.callsTo('CustomRequest')).toEqual([
      ['GET', config.AUTH_TOKEN_URL, '', { Authorization: 'Bearer REFRESH' }],
    ]);
    expect(localStorage.getItem('accessToken')).toBe('NEW');
    expect(localStorage.getItem('refreshToken')).toBe('REFRESH');
    expect(h.refreshed).toHaveBeenCalledOnce();
  });

  it.each([
    ['no refresh token', () => localStorage.removeItem('refreshToken')],
    ['kiosk mode', () => localStorage.setItem('mode', 'common')],
    ['token far from expiry', () => localStorage.setItem('accessToken', makeToken({ exp: nowS + 601 }))],
  ])('does nothing with %s', async (_name, arrange) => {
    storeSession(100);
    arrange();
    const bridge = installBridgeDouble();
    expect(await silentTokenRefresh(hooks())).toBe('skipped');
    expect(bridge.calls).toEqual([]);
  });

  it.each([400, 401])('logs out when the server answers %i', async (status) => {
    storeSession(100);
    installBridgeDouble({ CustomRequest: () => jsonResponse(status, { message: 'expired' }) });
    const h = hooks();
    expect(await silentTokenRefresh(h)).toBe('rejected');
    expect(h.logout).toHaveBeenCalledOnce();
  });

  it.each([
    ['a server error', () => jsonResponse(503, {})],
    ['an answer without a token', () => jsonResponse(200, { data: {} })],
    ['a transport failure', () => Promise.reject('dial tcp: timeout')],
  ])('keeps the old token after %s', async (_name, answer) => {
    storeSession(100);
    const before = localStorage.getItem('accessToken');
    installBridgeDouble({ CustomRequest: answer });
    const h = hooks();
    expect(await silentTokenRefresh(h)).toBe('failed');
    expect(localStorage.getItem('accessToken')).toBe(before);
    expect(h.logout).not.toHaveBeenCalled();
    expect(h.refreshed).not.toHaveBeenCalled();
  });
});
