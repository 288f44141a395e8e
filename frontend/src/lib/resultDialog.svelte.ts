// The verdict dialog after an identity check, and the attendance actions it offers; the dashboard and the kiosk each
// hold one.
import type { LivenessRecord } from './livenessResult';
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

  /** Opens on `record`, shortly, and meanwhile fetches the actions from `source` when there is one. */
  async show(record: LivenessRecord, source: ActionSource | null): Promise<void> {
    this.record = record;
    this.actions = [];
    if (source) void this.loadActions(source);
    await delay(DIALOG_OPEN_DELAY_MS);
    this.open = true;
  }

  private async loadActions(source: ActionSource): Promise<void> {
    this.actionsLoading = true;
    try {
      this.actions = await source.fetch();
    } catch (e) {
      source.onFailure(e);
      this.actions = [];
    } finally {
      this.actionsLoading = false;
    }
  }

  /** Closes at once; the content goes after the fade, unless the dialog was opened again meanwhile. */
  async close(): Promise<void> {
    this.open = false;
    await delay(DIALOG_CLEAR_DELAY_MS);
    if (!this.open) {
      this.record = null;
      this.actions = [];
    }
  }
}
