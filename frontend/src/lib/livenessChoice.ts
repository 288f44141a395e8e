// Picks the identity check of one attendance attempt: about one in five uses Rekognition, at most 30 per UTC day.
import { StorageKey, readText, writeText } from './storage';

export const DAILY_LIVENESS_CAP = 30;
const LIVENESS_SHARE = 0.2;

export interface ChoiceSources {
  now?: () => Date;
  random?: () => number;
}

export function utcDay(date: Date): string {
  return date.toISOString().slice(0, 10);
}

/** True selects the Rekognition liveness check, false face recognition. */
export function chooseLivenessMethod({ now = () => new Date(), random = Math.random }: ChoiceSources = {}): boolean {
  const today = utcDay(now());
  let count = Number.parseInt(readText(StorageKey.livenessCount) ?? '0', 10) || 0;
  if ((readText(StorageKey.livenessDate) ?? '') !== today) {
    count = 0;
    writeText(StorageKey.livenessDate, today);
    writeText(StorageKey.livenessCount, '0');
  }
  if (count >= DAILY_LIVENESS_CAP) {
    console.log(`[LIVENESS] Cap of 30 exceeded (today's count: ${count}). Using local Face Recognition.`);
    return false;
  }
  if (random() < LIVENESS_SHARE) {
    count += 1;
    writeText(StorageKey.livenessCount, String(count));
    console.log(`[LIVENESS] 20% check hit! Running AWS Liveness verification (${count}/30).`);
    return true;
  }
  console.log(`[LIVENESS] Defaulting to local Face Recognition (count: ${count}/30).`);
  return false;
}
