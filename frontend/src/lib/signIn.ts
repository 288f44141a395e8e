// Individual-mode sign-in: authenticate, exchange the token, fetch the profile, then onboard this PC.
import { core, reportError, type CustomResponse } from './bridge';
import { config } from './config';
import { decodeTokenPayload } from './jwt';
import { branchCode, branchUUID, companyUUID, employeeId } from './profile';
import { signInErrorText } from './signInErrors';
import { INDIVIDUAL_MODE, StorageKey, writeJson, writeText } from './storage';
import { accessTokenFrom, signInToken } from './tokens';
import { errorMessage, isPresent } from './values';

export interface SignInHooks {
  /** The tokens are stored; the display user comes from the access token's claims. */
  tokensStored(claims: Record<string, any>): void;
  profileLoaded(profile: Record<string, any>): void;
  requestCamera(): Promise<void>;
  locateDevice(): Promise<void>;
  /** Opens the permission dialog when a permission is still missing. */
  checkPermissions(): void;
  registerDevice(accessToken: string): Promise<void>;
  branchDetailsLoaded(details: Record<string, any>): void;
  enterDashboard(): void;
}

export type SignInResult = { ok: true } | { ok: false; error: string };

interface Step {
  label: string;
  target: string;
}

const bodyText = (r: { text?: string; data?: unknown }) => r.text || JSON.stringify(r.data);

async function authenticate(email: string, password: string): Promise<CustomResponse> {
  const response = await core.CustomRequest(
    'POST',
    config.AUTH_SIGNIN_URL,
    JSON.stringify({ email, password, callbackURL: '', rememberMe: true }),
    { 'Content-Type': 'application/json' },
  );
  if (!response.ok) throw new Error(`Invalid credentials: ${bodyText(response)} (Status: ${response.status})`);
  const data = response.data ?? {};
  // Servers send "error": null (or "", or false) beside a good answer; only an actual error refuses the sign-in.
  if (data.code === 'VALIDATION_ERROR' || data.success === false || (isPresent(data.error) && data.error !== false)) {
    throw new Error(data.message || data.error || 'Login validation failed');
  }
  return response;
}

function extractSignInToken(response: CustomResponse): string {
  const token = signInToken(response);
  if (!token) {
    throw new Error(
      'Authentication failed: No token received in Step 1. (Checked Set-Auth-Token header and body payload)',
    );
  }
  return token;
}

async function exchangeToken(signInTokenText: string): Promise<string> {
  const response = await core.CustomRequest('GET', config.AUTH_TOKEN_URL, '', {
    Authorization: `Bearer ${signInTokenText}`,
  });
  if (!response.ok) {
    throw new Error(`Token exchange failed in Step 2 (Status: ${response.status}). Details: ${bodyText(response)}`);
  }
  const accessToken = accessTokenFrom(response.data);
  if (!accessToken) throw new Error('Failed to get access token in Step 2');
  return accessToken;
}

async function loadProfile(accessToken: string, hooks: SignInHooks): Promise<Record<string, any> | null> {
  try {
    const response = await core.CustomRequest('GET', config.EMPLOYEE_PROFILE_API_URL, '', {
      Authorization: `Bearer ${accessToken}`,
    });
    if (!(response.ok && response.data?.success === true && response.data?.data)) {
      console.warn('[FRONTEND] Profile request refused:', response.status);
      return null;
    }
    const profile = response.data.data;
    writeJson(StorageKey.profileData, profile);
    hooks.profileLoaded(profile);
    return profile;
  } catch (e) {
    console.warn('[FRONTEND] Profile request failed:', e);
    return null;
  }
}

/**
 * Gives the core the signed-in person's ids. Where they are not all known, the core gets none: it keeps the ids it
 * was last given, and the previous person's would stamp this person's captures.
 */
async function handProfileToCore(profile: Record<string, any> | null, claims: Record<string, any>): Promise<void> {
  let ids = [companyUUID(profile) || claims.company_uuid, branchUUID(profile) || claims.branch_uuid, employeeId(profile)];
  if (!ids.every(Boolean)) {
    console.warn('⚠️ [FRONTEND] Profile UUIDs incomplete; monitoring stays unconfigured');
    ids = ['', '', ''];
  }
  await core.SetProfileUUIDs(ids[0], ids[1], ids[2]).catch((e) => console.error('[FRONTEND] SetProfileUUIDs failed:', e));
}

function failureReport(error: unknown, message: string, step: Step): string {
  const err = error instanceof Error ? error : undefined;
  return (
    `Login failed: ${message}. Step: ${step.label}. Target: ${step.target}. Online: ${navigator.onLine}. ` +
    `ErrorName: ${err?.name || 'Error'}. Stack: ${err?.stack || ''}`
  );
}

export async function signIn(email: string, password: string, hooks: SignInHooks): Promise<SignInResult> {
  let step: Step = { label: 'Initializing login', target: '' };
  const at = (label: string, target: string) => (step = { label, target });
  try {
    at('Step 1: Authenticating (POST)', config.AUTH_SIGNIN_URL);
    const response = await authenticate(email, password);
    at('Step 1: Extracting auth token', config.AUTH_SIGNIN_URL);
    const signInTokenText = extractSignInToken(response);

    at('Step 2: Exchanging token (GET)', config.AUTH_TOKEN_URL);
    const accessToken = await exchangeToken(signInTokenText);
    writeText(StorageKey.accessToken, accessToken);
    writeText(StorageKey.refreshToken, signInTokenText);
    writeText(StorageKey.mode, INDIVIDUAL_MODE);
    const claims = decodeTokenPayload(accessToken) ?? {};
    hooks.tokensStored(claims);

    at('Step 3: Fetching employee profile (GET)', config.EMPLOYEE_PROFILE_API_URL);
    const profile = await loadProfile(accessToken, hooks);
    await handProfileToCore(profile, claims);

    at('Step 4: Requesting camera permission', '');
    await hooks.requestCamera();
    at('Step 5: Requesting location permission', '');
    await hooks.locateDevice();
    at('Step 6: Checking permissions', '');
    hooks.checkPermissions();

    at('Step 7: Registering device (POST)', 'handleDeviceRegistration');
    await hooks.registerDevice(accessToken);

    at('Step 8: Fetching branch details (GET)', 'GetBranchDetails');
    const code = branchCode(profile);
    if (code) {
      try {
        hooks.branchDetailsLoaded(await core.GetBranchDetails(code));
      } catch (e) {
        console.warn('[FRONTEND] Branch details failed:', e);
      }
    }
    hooks.enterDashboard();
    return { ok: true };
  } catch (error) {
    const message = errorMessage(error);
    reportError(failureReport(error, message || 'An unknown error occurred during sign in.', step));
    return { ok: false, error: signInErrorText(message) };
  }
}
