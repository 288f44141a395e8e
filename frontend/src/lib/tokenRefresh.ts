// Silent renewal of the access token shortly before it expires.
import { core } from './bridge';
import { config } from './config';
import { decodeTokenPayload } from './jwt';
import { INDIVIDUAL_MODE, StorageKey, readText, writeText } from './storage';
import { accessTokenFrom } from './tokens';

const REFRESH_MARGIN_S = 600;

/** True when the token expires within the next ten minutes. */
export function isRefreshDue(accessToken: string, nowMs: number): boolean {
  const exp = decodeTokenPayload(accessToken)?.exp;
  if (typeof exp !== 'number') return false;
  return Math.floor(nowMs / 1000) > exp - REFRESH_MARGIN_S;
}

export type RefreshOutcome = 'skipped' | 'refreshed' | 'rejected' | 'failed';

export interface RefreshHooks {
  /** Called when the server refuses the refresh credential. */
  logout(): void | Promise<void>;
  /** Called after a new access token was stored. */
  refreshed(): void | Promise<void>;
  now?: () => number;
}

export async function silentTokenRefresh(hooks: RefreshHooks): Promise<RefreshOutcome> {
  const accessToken = readText(StorageKey.accessToken);
  const refreshToken = readText(StorageKey.refreshToken);
  if (!accessToken || !refreshToken || readText(StorageKey.mode) !== INDIVIDUAL_MODE) return 'skipped';
  if (!isRefreshDue(accessToken, (hooks.now ?? Date.now)())) return 'skipped';
  try {
    const response = await core.CustomRequest('GET', config.AUTH_TOKEN_URL, '', {
      Authorization: `Bearer ${refreshToken}`,
    });
    if (!response.ok) {
      if (response.status === 400 || response.status === 401) {
        console.log('🔒 [FRONTEND] Refresh token is invalid or expired. Logging out.');
        await hooks.logout();
        return 'rejected';
      }
      throw new Error(`Token refresh failed with status ${response.status}`);
    }
    const newToken = accessTokenFrom(response.data);
    if (!newToken) throw new Error('No access token found in refresh response');
    writeText(StorageKey.accessToken, newToken);
    await hooks.refreshed();
    return 'refreshed';
  } catch (e) {
    console.warn('[FRONTEND] Silent token refresh failed:', e);
    return 'failed';
  }
}
