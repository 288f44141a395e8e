// An action that must not run twice at once (a post, a check): presses while it runs are ignored, and it says what
// it is doing so the button can show it.

export class OneAtATime {
  /** What the running action is doing now ("Locating...", "Posting..."); empty when idle. */
  phase = $state('');
  /** What the running action works on (the action being posted), for the button that started it. */
  subject = $state('');

  get running(): boolean {
    return this.phase !== '';
  }

  /** Runs `work` unless an action is running; `work` may move on to a later phase. */
  async run(subject: string, firstPhase: string, work: (phase: (text: string) => void) => Promise<void>): Promise<void> {
    if (this.running) return;
    this.subject = subject;
    this.phase = firstPhase;
    try {
      await work((text) => (this.phase = text));
    } finally {
      this.phase = '';
      this.subject = '';
    }
  }
}
