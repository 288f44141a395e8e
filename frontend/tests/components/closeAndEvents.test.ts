import { fireEvent } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { startApp } from '../support/shell';

describe('close dialog', () => {
  it.each([
    ['Exit', ['QuitApp']],
    ['Minimize', ['MinimizeToTray']],
    ['Cancel', []],
  ])('"%s" closes the dialog and calls %j', async (button, calls) => {
    const { screen, bridge } = await startApp();
    bridge.emit('close:confirmation', null);
    expect(await screen.findByRole('dialog', { name: 'Close Application' })).toBeInTheDocument();
    expect(screen.getByText('Note: Minimizing will continue screenshot monitoring in the background.')).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: button }));
    expect(screen.queryByRole('dialog')).toBeNull();
    const closeCalls = bridge.calls.filter((c) => c.method === 'QuitApp' || c.method === 'MinimizeToTray');
    expect(closeCalls.map((c) => c.method)).toEqual(calls);
  });

  it.each([
    ['Escape', (overlay: Element) => fireEvent.keyDown(window, { key: 'Escape' })],
    ['an overlay click', (overlay: Element) => fireEvent.click(overlay)],
  ])('%s cancels', async (_n, dismiss) => {
    const { screen, bridge } = await startApp();
    bridge.emit('close:confirmation', null);
    await dismiss(await screen.findByTestId('modal-overlay'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(bridge.callsTo('QuitApp')).toEqual([]);
  });

  it('a click inside the card does not cancel', async () => {
    const { screen, bridge } = await startApp();
    bridge.emit('close:confirmation', null);
    await fireEvent.click(await screen.findByText('What would you like to do?'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });
});

describe('screenshot status from events', () => {
  async function footerAfter(events: [string, unknown][], synced = false) {
    if (synced) localStorage.setItem('screenshot_has_synced', 'true');
    localStorage.setItem('accessToken', 'x.e30.y');
    localStorage.setItem('mode', 'individual');
    const { screen, bridge } = await startApp();
    await screen.findByTestId('screenshot-status');
    for (const [name, payload] of events) bridge.emit(name, payload);
    await vi.waitFor(() => {});
    return screen.getByTestId('screenshot-status').textContent?.replace(/\s+/g, ' ').trim();
  }

  it.each([
    [[['screenshot:status', 'Active']], false, 'Screenshot ✓ ENABLED'],
    [[['screenshot:status', 'Active']], true, 'Screenshot ✓ ACTIVE'],
    [[['screenshot:status', 'Disabled (On Break)']], true, 'Screenshot DISABLED'],
    [[['screenshot:status', 'Failed']], false, 'Screenshot ✗ FAILED'],
    [[['screenshot:status', 'Failed'], ['screenshot:synced', true]], false, 'Screenshot ✗ FAILED'],
    [[['screenshot:synced', true]], false, 'Screenshot ✓ ACTIVE'],
  ] as [[string, unknown][], boolean, string][])('%j (synced before: %s) → %s', async (events, synced, text) => {
    expect(await footerAfter(events, synced)).toBe(text);
  });

  it('a sync report is remembered', async () => {
    const { bridge } = await startApp();
    bridge.emit('screenshot:synced', true);
    expect(localStorage.getItem('screenshot_has_synced')).toBe('true');
  });
});
