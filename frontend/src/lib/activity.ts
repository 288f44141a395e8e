// "Today's activity": the activity rows this PC recorded today, as the employee sees them before they leave the PC.
import { core, type ActivityRecord } from './bridge';

export type { ActivityRecord };

export type UploadState = 'uploaded' | 'uploading' | 'failed' | 'waiting';

export const UPLOAD_TEXT: Record<UploadState, string> = {
  uploaded: 'Uploaded',
  uploading: 'Uploading...',
  failed: 'Upload failed, will retry',
  waiting: 'Not uploaded yet',
};

/** Edge of the thumbnail's longer side, in pixels: enough to recognise the screen, small enough to keep twenty. */
const THUMBNAIL_EDGE = 320;

const sameLocalDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** The rows recorded today (local calendar day), newest first. The core sends none as null. */
export function todaysActivities(rows: ActivityRecord[] | null | undefined, now: Date): ActivityRecord[] {
  if (!Array.isArray(rows)) return [];
  return rows
    .filter((row) => {
      const at = new Date(row.timestamp);
      return !Number.isNaN(at.getTime()) && sameLocalDay(at, now);
    })
    .sort((a, b) => Date.parse(b.timestamp) - Date.parse(a.timestamp));
}

export function uploadState(row: ActivityRecord): UploadState {
  if (row.is_uploaded || row.upload_status === 'success') return 'uploaded';
  if (row.upload_status === 'uploading') return 'uploading';
  if (row.upload_status === 'failed') return 'failed';
  return 'waiting';
}

/** Until the upload, the row's screenshot address is the file of its first display on this PC. */
export function localScreenshotPath(row: ActivityRecord): string | null {
  const url = row.screenshot_url ?? '';
  if (!url || uploadState(row) === 'uploaded' || /^[a-z][a-z0-9+.-]*:\/\//i.test(url)) return null;
  return url;
}

/** The windows in the foreground since the capture before, longest first, as [title, seconds]. */
export function applicationsOf(row: ActivityRecord): [string, number][] {
  try {
    const usage = JSON.parse(row.app_usage || '{}');
    if (!usage || typeof usage !== 'object' || Array.isArray(usage)) return [];
    return Object.entries(usage)
      .filter((entry): entry is [string, number] => typeof entry[1] === 'number')
      .sort((a, b) => b[1] - a[1]);
  } catch {
    return [];
  }
}

/** 125 s → "2m 5s"; under a minute → "42s". */
export function formatSeconds(seconds: unknown): string {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  return s < 60 ? `${s}s` : `${Math.floor(s / 60)}m ${s % 60}s`;
}

export async function loadTodaysActivities(now: Date = new Date()): Promise<ActivityRecord[]> {
  return todaysActivities(await core.GetRecentActivities(), now);
}

/** A small JPEG of the screenshot; the full image when the web view cannot shrink it. */
export async function thumbnailOf(dataUrl: string): Promise<string> {
  try {
    const image = new Image();
    image.src = dataUrl;
    await image.decode();
    const scale = Math.min(1, THUMBNAIL_EDGE / Math.max(image.naturalWidth, image.naturalHeight));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
    const context = canvas.getContext('2d');
    if (!context) return dataUrl;
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/jpeg', 0.8);
  } catch {
    return dataUrl;
  }
}

/** The thumbnail of a row's screenshot while it is still on this PC; null once it is gone or unreadable. */
export async function screenshotThumbnail(row: ActivityRecord): Promise<string | null> {
  const path = localScreenshotPath(row);
  if (!path) return null;
  try {
    return await thumbnailOf(await core.ReadScreenshotAsBase64(path));
  } catch (e) {
    // Uploaded and deleted between the list and the read: the row says so after the next reload.
    console.warn('[FRONTEND] Screenshot not readable:', e);
    return null;
  }
}
