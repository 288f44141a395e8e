// The kiosk home of a branch's shared PC: its record, colleagues, camera, clock and attendance flow.
import { core, openExternalURL } from './bridge';
import { availableActionsFrom, postKioskAttendance, reportLateOutcome } from './attendancePost';
import { employeeListFrom, sortByClockIn } from './colleagues';
import { kioskClock } from './format';
import { chooseLivenessMethod } from './livenessChoice';
import { kioskResult } from './livenessResult';
import { LOCATION_REQUIRED, locateKiosk, type DeviceLocation } from './location';
import { OneAtATime } from './oneAtATime.svelte';
import { readKioskRecord } from './branch';
import { DIALOG_OPEN_DELAY_MS, ResultDialog, type ActionSource } from './resultDialog.svelte';
import { StorageKey, readJson, writeJson, writeText } from './storage';
import { delay } from './values';

export type ListState = 'loading' | 'success' | 'failed';
export type CameraState = 'checking' | 'granted' | 'denied' | 'unavailable';

const CLOCK_TICK_MS = 1_000;
const EMPLOYEE_REFRESH_MS = 600_000;

export const CAMERA_SETTINGS_URL = {
  mac: 'x-apple.systempreferences:com.apple.preference.security?Privacy_Camera',
  windows: 'ms-settings:privacy-webcam',
};

/** The header's place: city, region and country, with the coordinates when known. */
export function kioskLocationHeader(location: DeviceLocation | null): string {
  if (!location) return '';
  const place = [location.city, location.region, location.country].filter(Boolean).join(', ');
  if (typeof location.latitude !== 'number' || typeof location.longitude !== 'number') return place;
  return `${place} (${location.latitude.toFixed(4)}, ${location.longitude.toFixed(4)})`;
}

/** Maps a failed camera opening to the state the kiosk shows. */
export function cameraStateForError(error: unknown): CameraState {
  const name = (error as { name?: string })?.name;
  if (name === 'NotFoundError' || name === 'DevicesNotFoundError') return 'unavailable';
  return 'denied';
}

/** The system page for camera privacy on this platform, or null when there is none to open. */
export function cameraSettingsUrl(platform: string): string | null {
  const p = platform.toLowerCase();
  if (p.includes('mac') || p.includes('darwin')) return CAMERA_SETTINGS_URL.mac;
  if (p.includes('win')) return CAMERA_SETTINGS_URL.windows;
  return null;
}

export class Kiosk {
  record = $state<Record<string, any> | null>(null);
  loading = $state(true);
  employees = $state<Record<string, any>[]>([]);
  listState = $state<ListState>('loading');
  alsoWorking = $state<Record<string, any>[]>([]);
  alsoWorkingLoading = $state(false);
  alsoWorkingLoaded = $state(false);
  clock = $state({ time: '', date: '' });
  locationHeader = $state('');
  camera = $state<CameraState>('checking');

  livenessEnabled = $state(true);
  overlayOpen = $state(false);
  lastLocation = $state<DeviceLocation | null>(null);
  matchedEmployee = $state<Record<string, any> | null>(null);
  readonly result = new ResultDialog();
  successOpen = $state(false);
  successMessage = $state('');
  supportOpen = $state(false);
  exitOpen = $state(false);
  /** "Start Attendance" while it prepares the check. */
  readonly starting = new OneAtATime();

  private timers: ReturnType<typeof setInterval>[] = [];
  private closed = false;

  private get hasBranch(): boolean {
    return !!(this.record?.branch_uuid && this.record?.company_uuid);
  }

  async open(): Promise<void> {
    await this.readRecord();
    // Closed while the record was loading: no timers may outlive the home screen.
    if (this.closed) return;
    this.loading = false;
    void this.checkCamera();
    this.tick();
    this.timers.push(
      setInterval(() => this.tick(), CLOCK_TICK_MS),
      setInterval(() => {
        if (!this.hasBranch) return;
        console.log('🔄 Periodic 10-min real-time refresh of employee list...');
        void this.loadEmployees();
      }, EMPLOYEE_REFRESH_MS),
    );
    const location = await locateKiosk();
    this.locationHeader = kioskLocationHeader(location);
  }

  close(): void {
    this.closed = true;
    this.timers.forEach(clearInterval);
    this.timers = [];
  }

  private async readRecord(): Promise<void> {
    const stored = readKioskRecord();
    if (stored.kind !== 'record') {
      if (stored.kind === 'none') console.log('No device data found in localStorage');
      this.listState = 'failed';
      return;
    }
    const record = stored.record;
    this.record = record;
    if (!this.hasBranch) {
      console.log('No branch_uuid in device data');
      this.listState = 'failed';
      return;
    }
    await core
      .SetProfileUUIDs(record.company_uuid, record.branch_uuid, '')
      .catch((e) => console.error('[KIOSK] SetProfileUUIDs failed:', e));
    await this.loadEmployees();
    if (!this.alsoWorkingLoaded) await this.loadAlsoWorking();
  }

  private tick(): void {
    this.clock = kioskClock(new Date());
  }

  async loadEmployees(): Promise<void> {
    this.listState = 'loading';
    try {
      this.employees = employeeListFrom(await core.GetEmployeeList(this.record!.company_uuid, this.record!.branch_uuid));
      this.listState = 'success';
      writeJson(StorageKey.commonModeEmployeeList, this.employees);
    } catch (e) {
      console.error('[KIOSK] Employee list fetch failed:', e);
      this.listState = 'failed';
      const cached = readJson(StorageKey.commonModeEmployeeList);
      if (Array.isArray(cached)) {
        console.log('Using cached employee list');
        this.employees = cached;
        this.listState = 'success';
      }
    }
  }

  async loadAlsoWorking(): Promise<void> {
    this.alsoWorkingLoading = true;
    try {
      const result = await core.GetAlsoWorking(this.record?.branch_uuid ?? '');
      this.alsoWorking = Array.isArray(result?.data) ? sortByClockIn(result.data) : [];
    } catch (e) {
      console.error('[KIOSK] Also-working fetch failed:', e);
      this.alsoWorking = [];
    } finally {
      this.alsoWorkingLoading = false;
      this.alsoWorkingLoaded = true;
    }
  }

  refreshAlsoWorking(): void {
    if (this.alsoWorkingLoading) return;
    this.alsoWorkingLoaded = false;
    void this.loadAlsoWorking();
  }

  async checkCamera(): Promise<void> {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ video: true });
      stream.getTracks().forEach((t) => t.stop());
      this.camera = 'granted';
      writeText(StorageKey.cameraPermission, 'granted');
    } catch (e) {
      this.camera = cameraStateForError(e);
    }
  }

  openCameraSettings(platform: string = navigator.platform): void {
    const url = cameraSettingsUrl(platform);
    if (url) openExternalURL(url);
    else window.alert('Please enable camera access in your system settings and restart the application.');
  }

  /** The settings button of the camera row: help when blocked, else check again. */
  cameraButton(): void {
    if (this.camera === 'denied' || this.camera === 'unavailable') this.openCameraSettings();
    else void this.checkCamera();
  }

  /** "Start Attendance"; presses while a check starts or is on screen are ignored. */
  startAttendance(): Promise<void> {
    if (this.overlayOpen) return Promise.resolve();
    return this.starting.run('', 'Locating...', () => this.prepareAttendance());
  }

  private async prepareAttendance(): Promise<void> {
    const record = this.record;
    if (!record?.company_uuid) {
      window.alert('Device data or Company UUID not found. Please re-register your device.');
      return;
    }
    this.livenessEnabled = chooseLivenessMethod();
    try {
      await core.SetProfileUUIDs(record.company_uuid, record.branch_uuid ?? '', '');
    } catch {
      window.alert('Failed to setup liveness detection. Please try again.');
      return;
    }
    this.lastLocation = await locateKiosk();
    if (this.closed) return;
    if (!this.lastLocation) {
      window.alert(LOCATION_REQUIRED);
      return;
    }
    this.overlayOpen = true;
  }

  closeOverlay(): void {
    this.overlayOpen = false;
  }

  async onLivenessSuccess(payload: any): Promise<void> {
    if (!this.overlayOpen) return;
    const result = kioskResult(payload);
    const userId = result.extractedUserId;
    this.matchedEmployee = (userId && this.employees.find((e) => e?.uuid === userId)) || null;
    this.overlayOpen = false;
    await this.result.show(result, result.extractedStatus === 'live' && userId ? this.actionsOf(userId) : null);
  }

  onLivenessError(payload: unknown): void {
    // The overlay stays open so the check's own error view, with its retry, stays in view.
    console.error('Common mode liveness failed:', payload);
  }

  private actionsOf(userId: string): ActionSource {
    return {
      fetch: async () => availableActionsFrom(await core.GetAvailableActions(userId)),
      onFailure: (e) => console.error('[KIOSK ATTENDANCE] Fetching actions failed:', e),
    };
  }

  /** An action button of the result dialog; presses while this person's post runs are ignored. */
  postAction(action: string): Promise<void> {
    return this.result.act(action, (phase, isCurrent) => this.post(action, phase, isCurrent));
  }

  private async post(action: string, phase: (text: string) => void, isCurrent: () => boolean): Promise<void> {
    const employee = this.matchedEmployee;
    this.lastLocation = await locateKiosk();
    // The person walked away (dialog closed) or another took their place meanwhile: post nothing for them.
    if (this.closed || !isCurrent()) return;
    phase('Posting...');
    const outcome = await postKioskAttendance({
      action,
      record: this.record,
      location: this.lastLocation,
      employee,
      employees: this.employees,
    });
    // Whoever stands at the kiosk now must not see, or be blocked by, the answer for someone who has left.
    if (this.closed || !isCurrent()) {
      reportLateOutcome(employee?.uuid, action, outcome);
      return;
    }
    if (!outcome.ok) {
      window.alert(outcome.alert);
      return;
    }
    this.successMessage = outcome.message;
    void this.result.close();
    await delay(DIALOG_OPEN_DELAY_MS);
    if (!this.closed) this.successOpen = true;
  }

  closeSuccess(): void {
    this.successOpen = false;
    this.successMessage = '';
    this.matchedEmployee = null;
    void this.loadAlsoWorking();
  }
}
