// Where the keyboard lands when a screen appears, or when a dialog closes with nothing left to return to: the screen's
// heading. A screen reader reads a newly focused heading out, so the change of screen is heard, and the next Tab
// starts at the top of the new screen instead of on whatever the page body leads to.

const MARK = 'data-screen-heading';

function focusHeading(heading: HTMLElement): void {
  // Focusable only while focused: a heading is no stop on the Tab path.
  heading.tabIndex = -1;
  heading.addEventListener('blur', () => heading.removeAttribute('tabindex'), { once: true });
  heading.focus();
}

/** Moves focus to the heading of the screen on display; false when it has none. */
export function focusScreenHeading(): boolean {
  const heading = document.querySelector<HTMLElement>(`[${MARK}]`);
  if (!heading) return false;
  focusHeading(heading);
  return true;
}

/** Svelte action for a screen's heading: focus moves to it when it appears, unless a dialog holds the focus (the
 * dialog then returns it here when it closes). */
export function screenHeading(node: HTMLElement) {
  node.setAttribute(MARK, '');
  if (!document.querySelector('[aria-modal="true"]')) focusHeading(node);
}
