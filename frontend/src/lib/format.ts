// Display forms of times, durations and labels.

const pad2 = (n: number) => String(n).padStart(2, '0');

/** 3,725 s → "1h 2m"; zero or absent → "N/A". */
export function formatDuration(seconds: unknown): string {
  const s = Number(seconds);
  if (!seconds || !Number.isFinite(s)) return 'N/A';
  return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
}

/** Break time in whole minutes; absent → "N/A". */
export function formatBreak(seconds: unknown): string {
  if (seconds === undefined || seconds === null || seconds === '') return 'N/A';
  const s = Number(seconds);
  return Number.isFinite(s) ? `${Math.floor(s / 60)}m` : 'N/A';
}

/** Local hours and minutes, two digits each; "N/A" when absent or not a time. */
export function formatClockTime(value: unknown): string {
  if (!value) return 'N/A';
  const date = new Date(value as string);
  if (Number.isNaN(date.getTime())) return 'N/A';
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

/** English 12-hour hours and minutes, as the kiosk shows clock-in and clock-out times. */
export function formatTime12(value: unknown): string {
  if (!value) return 'N/A';
  const date = new Date(value as string);
  if (Number.isNaN(date.getTime())) return 'N/A';
  return date.toLocaleTimeString('en-US', { hour: '2-digit', minute: '2-digit', hour12: true });
}

/** An action code as a button label: "clock_in" → "CLOCK IN". */
export function actionLabel(action: string): string {
  return action.replace(/_/g, ' ').toUpperCase();
}

/** "SENIOR developer" → "Senior Developer". */
export function titleCase(text: string): string {
  return text.toLowerCase().replace(/\b\p{L}/gu, (c) => c.toUpperCase());
}

export function kioskClock(now: Date): { time: string; date: string } {
  return {
    time: `${pad2(now.getHours())}:${pad2(now.getMinutes())}:${pad2(now.getSeconds())}`,
    date: now.toLocaleDateString('en-US', { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' }),
  };
}
