// The state of AppShell and the flows that change it; the components only render it and forward user actions.
import { core, onCoreEvent, reportError, type MonitoringLimits } from './bridge';
import { decideAttendanceContext } from './attendanceContext';
import {
  availableActionsFrom,
  postDepartment,
  postIndividualAttendance,
  reportLateOutcome,
  type PostOutcome,
} from './attendancePost';
import { hasApprovedKioskRecord, isApprovedKiosk, livenessEnabledFor, readKioskRecord } from './branch';
import { employeeListFrom } from './colleagues';
import { apiBaseURL } from './config';
import { deviceIdOf, registerThisDevice, type RegistrationState } from './deviceRegistration';
import { decodeTokenPayload } from './jwt';
import { chooseLivenessMethod } from './livenessChoice';
import { actionableUserId, dashboardResult, errorResult } from './livenessResult';
import { LOCATION_REQUIRED, locateDevice, type DeviceLocation } from './location';
import {
  allGranted,
  cameraPermissionState,
  checkActivityPermission,
  checkScreenshotPermission,
  initialPermissions,
  monitoringLimits,
  NO_LIMITS,
  requestCamera,
  type PermissionName,
  type Permissions,
} from './permissions';
import {
  GUEST_USER,
  PLACEHOLDER_USER,
  branchCode,
  branchUUID,
  companyUUID,
  displayUserFromClaims,
  displayUserFromProfile,
  employeeId,
  type DisplayUser,
} from './profile';
import { DIALOG_CLEAR_DELAY_MS, ResultDialog, type ActionSource } from './resultDialog.svelte';
import { signIn } from './signIn';
import { INDIVIDUAL_MODE, StorageKey, clearSignIn, readJson, readText, remove, writeText } from './storage';
import { silentTokenRefresh } from './tokenRefresh';
import { delay, errorMessage } from './values';

export type Screen = 'welcome' | 'login' | 'common' | 'commonModeHome' | 'dashboard' | 'profile' | 'activity';

const TOKEN_REFRESH_MS = 300_000;
const ANALYTICS_RELOAD_MS = 30_000;
const PERMISSION_RECHECK_MS = 1_000;

/** The capture status while no screen can be captured at all. */
const SCREEN_CAPTURE_UNAVAILABLE = 'Disabled (screen capture unavailable)';

export class Shell {
  screen = $state<Screen>('welcome');
  user = $state<DisplayUser>({ ...PLACEHOLDER_USER });
  profile = $state<Record<string, any> | null>(null);
  loggedInEmployeeId = $state('');
  livenessEnabled = $state(true);
  permissions = $state<Permissions>(initialPermissions());
  /** What this session cannot give at all (a Wayland session: activity; a refused screen sharing: screenshots). */
  monitoringLimits = $state<MonitoringLimits>(NO_LIMITS);
  screenshotStatus = $state('Disabled');

  device = $state<Record<string, any> | null>(null);
  registrationState = $state<RegistrationState>('registering');
  registrationError = $state('');
  registrationBusy = $state(false);

  branchDetails = $state<Record<string, any> | null>(null);
  branchVerified = $state(false);

  analytics = $state<Record<string, any> | null>(null);
  analyticsLoading = $state(false);
  employees = $state<Record<string, any>[]>([]);

  closeDialogOpen = $state(false);
  permissionDialogOpen = $state(false);

  overlayOpen = $state(false);
  readonly result = new ResultDialog();
  successMessage = $state('');
  successOpen = $state(false);
  /** Counts the core's capture and sync reports, so a view of the recorded activity knows when to reload. */
  captureReports = $state(0);

  private timers: ReturnType<typeof setInterval>[] = [];
  private stopped = false;
  // Bumped when a person's session ends or a new one begins; answers that arrive for an earlier one are dropped.
  private session = 0;
  private readonly followOnline = () => (this.permissions.internet = navigator.onLine);

  // ---- start-up -------------------------------------------------------------------------------------------

  /** Runs the start-up sequence; resolves once the screen is chosen and the location is known. */
  async start(): Promise<void> {
    this.subscribeEvents();
    window.addEventListener('online', this.followOnline);
    window.addEventListener('offline', this.followOnline);
    const base = apiBaseURL();
    if (base) await core.SetAPIBaseURL(base).catch((e) => console.error('[FRONTEND] SetAPIBaseURL failed:', e));
    await this.refreshToken();

    const accessToken = readText(StorageKey.accessToken);
    const storedDevice = readJson(StorageKey.deviceInfo);
    if (storedDevice && typeof storedDevice === 'object') this.device = storedDevice;

    if (!(await this.restoreKiosk()) && accessToken && readText(StorageKey.mode) === INDIVIDUAL_MODE) {
      this.restoreSignIn(accessToken);
    }

    void this.refreshPermissions();
    await this.locate();
    void this.refreshToken();
    // Torn down while starting: no timers may outlive the shell.
    if (this.stopped) return;
    this.timers.push(
      setInterval(() => void this.refreshToken(), TOKEN_REFRESH_MS),
      setInterval(() => {
        if (this.screen === 'dashboard') void this.loadAnalytics();
      }, ANALYTICS_RELOAD_MS),
    );
  }

  stop(): void {
    this.stopped = true;
    this.timers.forEach(clearInterval);
    this.timers = [];
    window.removeEventListener('online', this.followOnline);
    window.removeEventListener('offline', this.followOnline);
  }

  private subscribeEvents(): void {
    // Capture start and end change nothing on screen; the status event that follows does.
    onCoreEvent('screenshot:capturing', () => {});
    onCoreEvent('screenshot:synced', () => {
      this.captureReports++;
      writeText(StorageKey.screenshotHasSynced, 'true');
      if (this.screenshotStatus !== 'Failed') this.screenshotStatus = 'Active';
    });
    onCoreEvent('screenshot:status', (status) => {
      this.captureReports++;
      if (status === 'Failed') this.screenshotStatus = 'Failed';
      else if (typeof status === 'string' && status.startsWith('Disabled')) this.screenshotStatus = status;
      else this.screenshotStatus = readText(StorageKey.screenshotHasSynced) === 'true' ? 'Active' : 'Enabled';
      // Screen sharing refused, or shared again: the footer says why, from the core's own words.
      if ((status === SCREEN_CAPTURE_UNAVAILABLE) !== (this.monitoringLimits.screenshot !== '')) {
        void this.refreshMonitoringLimits();
      }
    });
    onCoreEvent('close:confirmation', () => (this.closeDialogOpen = true));
  }

  /** An approved kiosk record opens the kiosk home; returns whether it did. */
  private async restoreKiosk(): Promise<boolean> {
    const stored = readKioskRecord();
    if (stored.kind === 'unreadable') {
      remove(StorageKey.commonModeDevice);
      return false;
    }
    if (!isApprovedKiosk(stored)) return false;
    const record = stored.record;
    this.screen = 'commonModeHome';
    await core.SetCommonMode(true).catch((e) => console.error('[FRONTEND] SetCommonMode failed:', e));
    if (record.company_uuid && record.branch_uuid) {
      await core
        .SetProfileUUIDs(record.company_uuid, record.branch_uuid, '')
        .catch((e) => console.error('[FRONTEND] SetProfileUUIDs failed:', e));
      if (record.branch_code) await this.fetchBranchLiveness(record.branch_code);
      else {
        console.warn(
          '⚠️ branch_code missing in deviceData. Please re-register the device to support real-time branch checks on startup.',
        );
      }
    }
    return true;
  }

  private restoreSignIn(accessToken: string): void {
    this.screen = 'dashboard';
    core.SetCommonMode(false).catch((e) => console.error('[FRONTEND] SetCommonMode failed:', e));
    void this.registerDevice(accessToken);
    void this.loadAnalytics();
    if (readText(StorageKey.cameraPermission) === 'granted') this.permissions.camera = 'granted';
    this.user = displayUserFromClaims(decodeTokenPayload(accessToken) ?? {});
    const profile = readJson(StorageKey.profileData);
    if (profile && typeof profile === 'object') {
      this.adoptProfile(profile);
      const code = branchCode(profile);
      if (code) void this.fetchBranchLiveness(code);
    }
  }

  private async fetchBranchLiveness(code: string): Promise<void> {
    try {
      this.applyBranchDetails(await core.GetBranchDetails(code));
    } catch (e) {
      console.error('[FRONTEND] GetBranchDetails failed:', e);
    }
  }

  applyBranchDetails(details: Record<string, any>): void {
    this.livenessEnabled = livenessEnabledFor(details);
  }

  private adoptProfile(profile: Record<string, any>): void {
    this.profile = profile;
    this.loggedInEmployeeId = employeeId(profile);
    this.user = displayUserFromProfile(profile, this.user);
  }

  // ---- session --------------------------------------------------------------------------------------------

  refreshToken() {
    return silentTokenRefresh({
      logout: () => this.logout(),
      refreshed: async () => {
        await this.syncAttendanceContext();
        if (this.screen === 'dashboard') await this.loadAnalytics();
      },
    });
  }

  async logout(): Promise<void> {
    this.endPersonState();
    await core.SetAttendanceContext('', '', '', '').catch((e) => console.error('[FRONTEND] Clearing context failed:', e));
    clearSignIn();
    this.screenshotStatus = 'Disabled';
    this.screen = 'welcome';
    this.user = { ...GUEST_USER };
    this.profile = null;
    this.loggedInEmployeeId = '';
    this.permissions.camera = 'prompt';
  }

  /** Forgets everything that belonged to the person signed in so far, and disowns their pending answers. */
  private endPersonState(): void {
    this.session++;
    this.analytics = null;
    this.analyticsLoading = false;
    this.employees = [];
    this.device = null;
    this.registrationState = 'registering';
    this.registrationError = '';
    this.registrationBusy = false;
    this.overlayOpen = false;
    this.result.reset();
    this.successOpen = false;
    this.successMessage = '';
    this.permissionDialogOpen = false;
  }

  /** A check that tells whether the session current now is still the current one. */
  private sessionCheck(): () => boolean {
    const session = this.session;
    return () => session === this.session;
  }

  signIn(email: string, password: string) {
    this.endPersonState();
    return signIn(email, password, {
      tokensStored: (claims) => (this.user = displayUserFromClaims(claims)),
      profileLoaded: (profile) => this.adoptProfile(profile),
      requestCamera: async () => {
        this.permissions.camera = await requestCamera();
      },
      locateDevice: async () => {
        await this.locate();
      },
      checkPermissions: () => {
        if (!allGranted(this.permissions)) this.permissionDialogOpen = true;
      },
      registerDevice: (token) => this.registerDevice(token),
      branchDetailsLoaded: (details) => this.applyBranchDetails(details),
      enterDashboard: () => {
        this.screen = 'dashboard';
        void this.loadAnalytics();
      },
    });
  }

  async locate(): Promise<DeviceLocation | null> {
    const outcome = await locateDevice();
    this.permissions.location = outcome.permission;
    return outcome.location;
  }

  async refreshPermissions(): Promise<void> {
    this.permissions.internet = navigator.onLine;
    const camera = await cameraPermissionState((state) => (this.permissions.camera = state));
    if (camera) this.permissions.camera = camera;
    await this.locate();
    this.permissions.screenshot = await checkScreenshotPermission();
    this.permissions.activity = await checkActivityPermission(false);
    await this.refreshMonitoringLimits();
  }

  /** Screen sharing can become unavailable at any capture (the person refused the system's dialog). */
  async refreshMonitoringLimits(): Promise<void> {
    this.monitoringLimits = await monitoringLimits();
    this.permissions.screenshot = await checkScreenshotPermission();
  }

  /** A "Grant" of the permission dialog; the dialog closes by itself once everything is granted. */
  async grantPermission(name: PermissionName): Promise<void> {
    const openSettings = (pane: string) =>
      core.OpenSystemSettings(pane).catch((e) => console.error(`[FRONTEND] OpenSystemSettings(${pane}) failed:`, e));
    switch (name) {
      case 'camera':
        this.permissions.camera = await requestCamera();
        if (this.permissions.camera !== 'granted') await openSettings('camera');
        break;
      case 'location':
        if (!(await this.locate()) || this.permissions.location !== 'granted') await openSettings('location');
        break;
      case 'screenshot':
        await core.RequestScreenCapturePermission().catch((e) => console.error('[FRONTEND] Screen capture request failed:', e));
        await openSettings('screenshot');
        await delay(PERMISSION_RECHECK_MS);
        this.permissions.screenshot = await checkScreenshotPermission();
        break;
      case 'activity':
        await checkActivityPermission(true);
        await openSettings('activity');
        await delay(PERMISSION_RECHECK_MS);
        this.permissions.activity = await checkActivityPermission(false);
        break;
    }
    if (allGranted(this.permissions)) this.permissionDialogOpen = false;
  }

  // ---- device registration ---------------------------------------------------------------------------------

  async registerDevice(accessToken: string): Promise<void> {
    const current = this.sessionCheck();
    this.registrationBusy = true;
    this.registrationError = '';
    const outcome = await registerThisDevice(accessToken);
    if (!current()) return;
    this.registrationState = outcome.state;
    if (outcome.state === 'registered') {
      this.device = outcome.device ?? null;
      await this.syncAttendanceContext();
    } else {
      this.registrationError = outcome.error ?? '';
    }
    this.registrationBusy = false;
  }

  async retryRegistration(): Promise<void> {
    if (this.registrationBusy) return;
    const token = readText(StorageKey.accessToken);
    if (!token) {
      this.registrationError = 'No access token found. Please log in again.';
      this.registrationState = 'failed';
      return;
    }
    await this.registerDevice(token);
  }

  // ---- dashboard data --------------------------------------------------------------------------------------

  async loadAnalytics(): Promise<void> {
    const current = this.sessionCheck();
    this.analyticsLoading = true;
    try {
      const token = readText(StorageKey.accessToken);
      if (!token) {
        console.log('No access token found for analytics');
        return;
      }
      const profile = readJson(StorageKey.profileData);
      const branch = branchUUID(profile);
      const company = companyUUID(profile);
      if (!branch) {
        console.log('No branch UUID found');
        return;
      }
      const result = await core.GetEmployeeAnalytics(branch, token);
      if (!current()) return;
      this.analytics = result?.data ?? null;
      if (company) {
        try {
          const employees = employeeListFrom(await core.GetEmployeeList(company, branch));
          if (!current()) return;
          this.employees = employees;
        } catch (e) {
          console.error('[FRONTEND] GetEmployeeList failed:', e);
        }
      }
      await this.syncAttendanceContext();
    } catch (e) {
      console.error('[FRONTEND] Analytics load failed:', e);
    } finally {
      if (current()) this.analyticsLoading = false;
    }
  }

  async syncAttendanceContext(): Promise<void> {
    const accessToken = readText(StorageKey.accessToken);
    if (!accessToken) {
      console.log('No access token - skipping attendance context sync');
      return;
    }
    const decision = decideAttendanceContext({
      analytics: this.analytics,
      accessToken,
      refreshToken: readText(StorageKey.refreshToken) ?? '',
      deviceUuid: deviceIdOf(readJson(StorageKey.deviceInfo)),
      hasSynced: readText(StorageKey.screenshotHasSynced) === 'true',
      screenshotStatus: this.screenshotStatus,
    });
    if (decision.warning) {
      console.warn(decision.warning);
      return;
    }
    try {
      this.screenshotStatus = decision.screenshotStatus;
      if (decision.attendanceStatus) await core.SetAttendanceStatus(...decision.attendanceStatus);
      if (decision.attendanceContext) await core.SetAttendanceContext(...decision.attendanceContext);
    } catch (e) {
      console.error('[FRONTEND] Attendance context sync failed:', e);
    }
  }

  // ---- attendance ------------------------------------------------------------------------------------------

  startAttendance(): void {
    // A second press while the check is on screen would draw the method (and count a liveness check) again.
    if (this.overlayOpen) return;
    this.livenessEnabled = chooseLivenessMethod();
    this.overlayOpen = true;
  }

  closeOverlay(): void {
    this.overlayOpen = false;
  }

  async onLivenessSuccess(payload: any): Promise<void> {
    if (!this.overlayOpen) return;
    const result = dashboardResult(payload, this.loggedInEmployeeId);
    const userId = actionableUserId(result);
    this.overlayOpen = false;
    await this.result.show(result, userId ? this.actionsOf(userId) : null);
  }

  async onLivenessError(payload: unknown): Promise<void> {
    if (!this.overlayOpen) return;
    this.overlayOpen = false;
    await this.result.show(errorResult(payload), null);
  }

  private actionsOf(userId: string): ActionSource {
    return {
      fetch: async () => {
        const answer = await core.GetAvailableActions(userId);
        reportError(`[ACTIONS RESPONSE] User: ${userId}, Data: ${JSON.stringify(answer)}`);
        return availableActionsFrom(answer);
      },
      onFailure: (e) => reportError(`[ACTIONS ERROR] Failed to fetch actions for ${userId}: ${errorMessage(e)}`),
    };
  }

  /** An action button of the result dialog; presses while this person's post runs are ignored. */
  postAction(action: string): Promise<void> {
    return this.result.act(action, (phase, isCurrent) => this.post(action, phase, isCurrent));
  }

  private async post(action: string, phase: (text: string) => void, verdictShown: () => boolean): Promise<void> {
    const signedIn = this.sessionCheck();
    const isCurrent = () => signedIn() && verdictShown();
    const location = await this.locate();
    if (!isCurrent()) return;
    if (!location?.latitude || !location?.longitude) {
      console.log('Cannot proceed without location');
      window.alert(LOCATION_REQUIRED);
      return;
    }
    const accessToken = readText(StorageKey.accessToken);
    if (!accessToken) {
      window.alert('Please login again');
      await this.logout();
      return;
    }
    const deviceUuid = deviceIdOf(this.device);
    if (!deviceUuid) {
      window.alert('Device not registered. Please restart the application.');
      return;
    }
    phase('Posting...');
    const person = this.loggedInEmployeeId;
    let outcome: PostOutcome;
    try {
      const message = await postIndividualAttendance({
        action,
        accessToken,
        deviceUuid,
        location,
        department: postDepartment(this.profile, this.analytics),
      });
      outcome = { ok: true, message };
    } catch (e) {
      outcome = { ok: false, alert: `Failed to record attendance: ${errorMessage(e)}` };
    }
    // The signed-in person's own figures change either way; the dialogs only while their verdict is still on screen.
    if (outcome.ok && signedIn()) await this.loadAnalytics();
    if (!isCurrent()) {
      reportLateOutcome(person, action, outcome);
      return;
    }
    if (!outcome.ok) {
      window.alert(outcome.alert);
      return;
    }
    this.successMessage = outcome.message;
    void this.result.close();
    await delay(DIALOG_CLEAR_DELAY_MS);
    if (signedIn()) this.successOpen = true;
  }

  closeSuccess(): void {
    this.successOpen = false;
  }

  // ---- navigation ------------------------------------------------------------------------------------------

  showProfile(): void {
    this.screen = 'profile';
  }

  showActivity(): void {
    this.screen = 'activity';
  }

  backToDashboard(): void {
    this.screen = 'dashboard';
    void this.loadAnalytics();
  }

  onBranchVerified(details: Record<string, any>): void {
    this.branchDetails = details;
    this.branchVerified = true;
    this.applyBranchDetails(details);
  }

  /**
   * Leaving the branch-details screen: the kiosk home once approved, else back to the start. The core was switched to
   * common mode when the code was verified; without an approved kiosk it must not stay there, or a later sign-in on
   * this PC would never be monitored.
   */
  leaveBranchDetails(): void {
    if (hasApprovedKioskRecord()) {
      this.screen = 'commonModeHome';
      return;
    }
    core.SetCommonMode(false).catch((e) => console.error('[FRONTEND] SetCommonMode failed:', e));
    this.branchVerified = false;
    this.branchDetails = null;
    this.screen = 'welcome';
  }

  async exitCommonMode(): Promise<void> {
    try {
      await core.SetCommonMode(false);
    } catch (e) {
      window.alert(`Failed to exit common mode: ${errorMessage(e)}`);
      return;
    }
    remove(StorageKey.commonModeDevice);
    this.branchVerified = false;
    this.branchDetails = null;
    this.screen = 'welcome';
  }

  // ---- close dialog ----------------------------------------------------------------------------------------

  async answerClose(choice: 'exit' | 'minimize' | 'cancel'): Promise<void> {
    this.closeDialogOpen = false;
    try {
      if (choice === 'exit') await core.QuitApp();
      else if (choice === 'minimize') await core.MinimizeToTray();
    } catch (e) {
      console.error('[FRONTEND] Close dialog action failed:', e);
    }
  }
}
