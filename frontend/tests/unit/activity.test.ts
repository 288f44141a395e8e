import { describe, expect, it } from 'vitest';
import {
  applicationsOf,
  formatSeconds,
  localScreenshotPath,
  todaysActivities,
  uploadState,
  type ActivityRecord,
} from '../../src/lib/activity';

const row = (fields: Partial<ActivityRecord>): ActivityRecord => ({ id: 1, timestamp: '2026-03-10T15:00:00Z', ...fields });

describe("today's activity", () => {
  // 10 March, 11:00 in New York (the tests' zone): 03:59 UTC on the 10th is still the 9th there.
  const now = new Date('2026-03-10T15:00:00Z');

  it('keeps the rows of the local day, newest first; none (null) gives none', () => {
    const rows = [
      row({ id: 1, timestamp: '2026-03-10T13:00:00Z' }),
      row({ id: 2, timestamp: '2026-03-10T03:59:00Z' }),
      row({ id: 3, timestamp: '2026-03-10T14:30:00.25Z' }),
      row({ id: 4, timestamp: '0001-01-01T00:00:00Z' }),
      row({ id: 5, timestamp: 'not a time' }),
    ];
    expect(todaysActivities(rows, now).map((r) => r.id)).toEqual([3, 1]);
    expect(todaysActivities(null, now)).toEqual([]);
  });

  it.each([
    [{ is_uploaded: true, upload_status: 'success', screenshot_url: 'http://s3/x.png' }, 'uploaded', null],
    [{ upload_status: 'pending', screenshot_url: '/home/a/.qv-desktop/screenshots/shot_1_display_0.png' }, 'waiting', '/home/a/.qv-desktop/screenshots/shot_1_display_0.png'],
    [{ upload_status: 'uploading', screenshot_url: '/tmp/s.png' }, 'uploading', '/tmp/s.png'],
    [{ upload_status: 'failed', screenshot_url: '' }, 'failed', null],
    [{ upload_status: 'failed', screenshot_url: 'https://bucket/x.png' }, 'failed', null],
  ])('%j is %s, with the local file %j', (fields, state, path) => {
    expect(uploadState(row(fields))).toBe(state);
    expect(localScreenshotPath(row(fields))).toBe(path);
  });

  it('lists the applications longest first and survives usage that is not JSON', () => {
    expect(applicationsOf(row({ app_usage: '{"Editor":4,"Mail":10,"bad":"x"}' }))).toEqual([
      ['Mail', 10],
      ['Editor', 4],
    ]);
    expect(applicationsOf(row({ app_usage: '{oops' }))).toEqual([]);
    expect(applicationsOf(row({ app_usage: '[1]' }))).toEqual([]);
  });

  it.each([
    [0, '0s'],
    [42, '42s'],
    [125, '2m 5s'],
    [undefined, '0s'],
  ])('%j seconds read %s', (seconds, text) => expect(formatSeconds(seconds)).toBe(text));
});
