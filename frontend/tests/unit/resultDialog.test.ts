import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LivenessRecord } from '../../src/lib/livenessResult';
import { ResultDialog } from '../../src/lib/resultDialog.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const record = (extractedUserId: string): LivenessRecord => ({
  extractedConfidence: 99,
  extractedStatus: 'live',
  extractedMessage: 'ok',
  extractedUserId,
  timestamp: '2026-03-10T12:00:00.000Z',
});

describe('result dialog state', () => {
  it('opens after the overlay has gone, offering the fetched actions', async () => {
    const dialog = new ResultDialog();
    const shown = dialog.show(record('e-1'), { fetch: async () => ['clock_in', 'break_start'], onFailure: vi.fn() });
    expect(dialog.open).toBe(false);
    expect(dialog.actionsLoading).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    await shown;
    expect(dialog).toMatchObject({ open: true, actionsLoading: false, actions: ['clock_in', 'break_start'] });
  });

  it('a failed fetch offers no actions, stops loading and is reported', async () => {
    const dialog = new ResultDialog();
    dialog.actions = ['left_from_before'];
    const onFailure = vi.fn();
    const refused = new Error('offline');
    const shown = dialog.show(record('e-1'), { fetch: () => Promise.reject(refused), onFailure });
    await vi.advanceTimersByTimeAsync(100);
    await shown;
    expect(onFailure).toHaveBeenCalledWith(refused);
    expect(dialog).toMatchObject({ open: true, actionsLoading: false, actions: [] });
  });

  it('without a source it fetches nothing and clears what an earlier check offered', async () => {
    const dialog = new ResultDialog();
    dialog.actions = ['clock_in'];
    const shown = dialog.show(record('e-1'), null);
    expect(dialog).toMatchObject({ actionsLoading: false, actions: [] });
    await vi.advanceTimersByTimeAsync(100);
    await shown;
    expect(dialog.open).toBe(true);
  });

  it('clears its content only after the fade, and keeps it when shown again meanwhile', async () => {
    const dialog = new ResultDialog();
    const first = dialog.show(record('e-1'), { fetch: async () => ['clock_in'], onFailure: vi.fn() });
    await vi.advanceTimersByTimeAsync(100);
    await first;

    const closing = dialog.close();
    expect(dialog.open).toBe(false);
    expect(dialog.record?.extractedUserId).toBe('e-1');
    await vi.advanceTimersByTimeAsync(300);
    await closing;
    expect(dialog).toMatchObject({ record: null, actions: [] });

    const again = dialog.show(record('e-2'), { fetch: async () => ['clock_out'], onFailure: vi.fn() });
    await vi.advanceTimersByTimeAsync(100);
    await again;
    const stale = dialog.close();
    const reopened = dialog.show(record('e-3'), { fetch: async () => ['clock_in'], onFailure: vi.fn() });
    await vi.advanceTimersByTimeAsync(300);
    await Promise.all([stale, reopened]);
    expect(dialog.open).toBe(true);
    expect(dialog.record?.extractedUserId).toBe('e-3');
    expect(dialog.actions).toEqual(['clock_in']);
  });
});

describe('late answers of an earlier verdict', () => {
  it("one person's actions never reach the next person's dialog", async () => {
    const dialog = new ResultDialog();
    let answerFirst: (actions: string[]) => void = () => {};
    const first = dialog.show(record('person-a'), {
      fetch: () => new Promise<string[]>((resolve) => (answerFirst = resolve)),
      onFailure: vi.fn(),
    });
    await vi.advanceTimersByTimeAsync(100);
    await first;
    const closing = dialog.close();
    const second = dialog.show(record('person-b'), { fetch: async () => ['clock_out'], onFailure: vi.fn() });
    await vi.advanceTimersByTimeAsync(300);
    await Promise.all([closing, second]);
    answerFirst(['clock_in']);
    await vi.advanceTimersByTimeAsync(0);
    expect(dialog).toMatchObject({ open: true, actions: ['clock_out'], actionsLoading: false });
    expect(dialog.record?.extractedUserId).toBe('person-b');
  });

  it('closed or reset before it opened, it stays closed', async () => {
    const dialog = new ResultDialog();
    for (const end of [() => void dialog.close(), () => dialog.reset()]) {
      const shown = dialog.show(record('e-1'), null);
      end();
      await vi.advanceTimersByTimeAsync(300);
      await shown;
      expect(dialog.open).toBe(false);
    }
  });
});
