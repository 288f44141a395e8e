import { afterEach, describe, expect, it, vi } from 'vitest';
import { modalLayer } from '../../src/lib/dialogStack';

/** A dialog card with the given buttons, attached to the page. */
function card(...labels: string[]): HTMLElement {
  const node = document.createElement('div');
  for (const label of labels) {
    const button = document.createElement('button');
    button.textContent = label;
    node.append(button);
  }
  document.body.append(node);
  return node;
}

const press = (key: string, shiftKey = false) =>
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }));
const focused = () => document.activeElement?.textContent;

afterEach(() => document.body.replaceChildren());

describe('modal layers', () => {
  it('move focus in, keep Tab inside, and give focus back on close', () => {
    const opener = card('Open');
    (opener.firstChild as HTMLElement).focus();
    const node = card('Exit', 'Minimize', 'Cancel');
    const layer = modalLayer(node, vi.fn());
    expect(document.activeElement).toBe(node);
    press('Tab');
    expect(focused()).toBe('Exit');
    press('Tab', true);
    expect(focused()).toBe('Cancel');
    press('Tab');
    expect(focused()).toBe('Exit');
    // Focus put outside (the opener behind the overlay) comes back to the layer.
    (opener.firstChild as HTMLElement).focus();
    expect(document.activeElement).toBe(node);
    layer.destroy();
    expect(focused()).toBe('Open');
  });

  it('Escape closes the top layer only, and focus goes back to the one below', () => {
    const lower = vi.fn();
    const upper = vi.fn();
    const below = modalLayer(card('Grant', 'Close'), lower);
    const above = modalLayer(card('Exit'), upper);
    press('Escape');
    expect([upper.mock.calls.length, lower.mock.calls.length]).toEqual([1, 0]);
    above.destroy();
    expect(document.activeElement).toBe(document.querySelector('div'));
    press('Escape');
    expect(lower).toHaveBeenCalledTimes(1);
    below.destroy();
  });

  it('a card without anything to focus keeps the focus on Tab', () => {
    const node = card();
    const layer = modalLayer(node, vi.fn());
    press('Tab');
    expect(document.activeElement).toBe(node);
    layer.destroy();
  });
});
