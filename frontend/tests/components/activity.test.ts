import { fireEvent } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fail, makeToken } from '../support/bridge-double';
import { deferred } from '../support/deferred';
import { startApp } from '../support/shell';

const SHOT = '/home/ada/.qv-desktop/screenshots/shot_1773150000_display_0.png';
const PNG_DATA_URL = 'data:image/png;base64,iVBORw0KGgo=';

function storeSession() {
  localStorage.setItem('accessToken', makeToken({ name: 'Ada', exp: 4_000_000_000 }));
  localStorage.setItem('mode', 'individual');
  localStorage.setItem('profileData', JSON.stringify({ uuid: 'emp-1', branch_uuid: 'b-1' }));
}

function minutesAgo(minutes: number): string {
  return new Date(Date.now() - minutes * 60_000).toISOString();
}

describe("today's activity", () => {
  // "Today" is the local day: a run just after midnight would see the rows of a few minutes ago as yesterday's.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const noon = new Date();
    noon.setHours(12, 0, 0, 0);
    vi.setSystemTime(noon);
  });
  afterEach(() => vi.useRealTimers());

  it('shows what was captured, newest first, with the screenshot while it is on the PC; a sync report reloads it', async () => {
    storeSession();
    const pending = {
      id: 7,
      timestamp: minutesAgo(1),
      app_title: 'Quarterly report - Writer',
      app_usage: '{"Quarterly report - Writer":180,"Inbox - Mail":40}',
      key_presses: 321,
      mouse_clicks: 12,
      idle_time: 65,
      screenshot_url: SHOT,
      is_uploaded: false,
      upload_status: 'pending',
    };
    const older = { ...pending, id: 6, timestamp: minutesAgo(6), app_title: 'Terminal', upload_status: 'success', is_uploaded: true, screenshot_url: 'https://bucket.example/x.png' };
    const yesterday = { ...pending, id: 1, timestamp: minutesAgo(26 * 60), app_title: 'Old window' };
    const answers = [[older, pending, yesterday], [{ ...pending, is_uploaded: true, upload_status: 'success' }, older]];
    const { screen, bridge } = await startApp({
      GetRecentActivities: () => answers.shift() ?? null,
      ReadScreenshotAsBase64: (path: string) => (path === SHOT ? PNG_DATA_URL : fail('no such file')),
    });
    await fireEvent.click(await screen.findByRole('button', { name: "Today's activity" }));

    // The view is a chunk of its own, loaded on the first visit.
    const rows = await screen.findAllByTestId('activity-row', {}, { timeout: 10_000 });
    expect(rows.map((r) => r.querySelector('.app')?.textContent)).toEqual(['Quarterly report - Writer', 'Terminal']);
    expect(rows[0]).toHaveTextContent('321');
    expect(rows[0]).toHaveTextContent('1m 5s');
    expect(rows[0]).toHaveTextContent('Inbox - Mail: 40s');
    expect(rows[0]).toHaveTextContent('Not uploaded yet');
    expect(rows[1]).toHaveTextContent('Uploaded');
    // The thumbnail is read and shrunk after the rows are shown; a loaded machine takes its time.
    const image = await screen.findByRole('img', { name: /^Screenshot taken at/ }, { timeout: 10_000 });
    expect(image).toHaveAttribute('src', PNG_DATA_URL);
    expect(bridge.callsTo('ReadScreenshotAsBase64')).toEqual([[SHOT]]);
    expect(screen.queryByText('Old window')).toBeNull();

    bridge.emit('screenshot:synced', true);
    await vi.waitFor(() => expect(screen.getAllByText('Uploaded')).toHaveLength(2), { timeout: 10_000 });
    expect(screen.getByRole('img', { name: /^Screenshot taken at/ })).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: '← Back to Dashboard' }));
    expect(await screen.findByText('Hello Ada')).toBeInTheDocument();
  });

  it('says when nothing was recorded, and when the records cannot be read', async () => {
    storeSession();
    const answers = [() => null, () => fail('database is locked')];
    const { screen } = await startApp({ GetRecentActivities: () => answers.shift()!() });
    await fireEvent.click(await screen.findByRole('button', { name: "Today's activity" }));
    expect(await screen.findByText('Nothing recorded today.', {}, { timeout: 10_000 })).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not read the recorded activity: database is locked');
  });

  it('"Refresh" pressed twice loads once and says "Refreshing..." meanwhile', async () => {
    storeSession();
    const later = deferred();
    const answers = [() => null, () => later.promise];
    const { screen, bridge } = await startApp({ GetRecentActivities: () => answers.shift()!() });
    await fireEvent.click(await screen.findByRole('button', { name: "Today's activity" }));
    await screen.findByText('Nothing recorded today.', {}, { timeout: 10_000 });
    const refresh = screen.getByRole('button', { name: 'Refresh' });
    void fireEvent.click(refresh);
    await fireEvent.click(refresh);
    await vi.waitFor(() => expect(refresh).toHaveTextContent('Refreshing...'));
    expect(refresh).toHaveAttribute('aria-disabled', 'true');
    await fireEvent.click(refresh);
    later.resolve(null);
    await vi.waitFor(() => expect(refresh).toHaveTextContent(/^Refresh$/));
    expect(bridge.callsTo('GetRecentActivities')).toHaveLength(2);
  });
});
