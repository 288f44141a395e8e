// The verdict dialog after an identity check, and the attendance actions it offers; the dashboard and the kiosk each
// hold one.
import type { LivenessRecord } from './livenessResult';
import { OneAtATime } from './oneAtATime.svelte';
import { delay } from './values';

/** Lets the overlay or dialog on screen close before the next dialog opens. */
export const DIALOG_OPEN_DELAY_MS = 100;
/** Lets a closing dialog fade before its content is cleared. */
export const DIALOG_CLEAR_DELAY_MS = 300;

/** Where the offered actions come from, and who reports a failure to fetch them. */
export interface ActionSource {
  fetch: () => Promise<string[]>;
  onFailure: (error: unknown) => void;
}

export class ResultDialog {
  record = $state<LivenessRecord | null>(null);
  open = $state(false);
  actions = $state<string[]>([]);
  actionsLoading = $state(false);
  /** The post of an action for the person this verdict is for. Each verdict gets its own, so a post still running for
   * someone who left neither blocks nor labels the next person's buttons. */
  posting = $state(new OneAtATime());

  // Bumped by every show, close and reset: a late answer or timer of an earlier verdict sees that it is no longer
  // current and changes nothing, so one person's actions never reach the next person's dialog.
  private generation = 0;

  /** A check that tells whether the verdict on screen now is still the one current when it was taken. */
  turn(): () => boolean {
    const generation = this.generation;
    return () => generation === this.generation;
  }

  /** Posts `action` for this verdict's person; presses while one of their posts runs are ignored. `work` learns through
   * `isCurrent` whether that person is still the one on screen. */
  act(action: string, work: (phase: (text: string) => void, isCurrent: () => boolean) => Promise<void>): Promise<void> {
    const isCurrent = this.turn();
    return this.posting.run(action, 'Locating...', (phase) => work(phase, isCurrent));
  }

  private nextTurn(): number {
    this.posting = new OneAtATime();
    return ++this.generation;
  }

  /** Opens on `record`, shortly, and meanwhile fetches the actions from `source` when there is one. */
  async show(record: LivenessRecord, source: ActionSource | null): Promise<void> {
    const generation = this.nextTurn();
    this.record = record;
    this.actions = [];
    this.actionsLoading = false;
    if (source) void this.loadActions(source, generation);
    await delay(DIALOG_OPEN_DELAY_MS);
    if (generation === this.generation) this.open = true;
  }

  private async loadActions(source: ActionSource, generation: number): Promise<void> {
    this.actionsLoading = true;
    let actions: string[] = [];
    try {
      actions = await source.fetch();
    } catch (e) {
      source.onFailure(e);
    }
    if (generation !== this.generation) return;
    this.actions = actions;
    this.actionsLoading = false;
  }

  /** Closes at once; the content goes after the fade, unless another verdict came meanwhile. */
  async close(): Promise<void> {
    const generation = this.nextTurn();
    this.open = false;
    await delay(DIALOG_CLEAR_DELAY_MS);
    if (generation === this.generation) this.clear();
  }

  /** Closes and forgets at once: the person it was for has gone. */
  reset(): void {
    this.nextTurn();
    this.open = false;
    this.clear();
  }

  private clear(): void {
    this.record = null;
    this.actions = [];
    this.actionsLoading = false;
  }
}
