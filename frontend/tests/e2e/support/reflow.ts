// Reflow (content usable without scrolling in two directions): at a narrow viewport nothing may stick out sideways,
// and whatever lies below the fold must be reachable through a scrolling container.
import { appendFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { FADE_IN_FINISHED, OUTPUT_DIR } from './browser';

export interface Stray {
  element: string;
  text: string;
  rect: { left: number; top: number; right: number; bottom: number };
}

/** The visible elements of the page that lie outside the viewport with no way to scroll them into view. */
export async function strayElements(page: Page): Promise<Stray[]> {
  await page.evaluate(`${FADE_IN_FINISHED}.then(() => null)`);
  return page.evaluate(() => {
    const width = window.innerWidth;
    const height = window.innerHeight;
    const scrolls = (el: Element, axis: 'x' | 'y') => {
      const style = getComputedStyle(el);
      const overflow = axis === 'x' ? style.overflowX : style.overflowY;
      const room = axis === 'x' ? el.scrollWidth - el.clientWidth : el.scrollHeight - el.clientHeight;
      return (overflow === 'auto' || overflow === 'scroll') && room > 0;
    };
    const reachable = (el: Element, axis: 'x' | 'y') => {
      const root = document.scrollingElement!;
      if (axis === 'y' ? root.scrollHeight > height : root.scrollWidth > width) return true;
      for (let up = el.parentElement; up; up = up.parentElement) if (scrolls(up, axis)) return true;
      return false;
    };
    const strays = [];
    for (const el of document.body.querySelectorAll('*')) {
      const rect = el.getBoundingClientRect();
      // Nothing to see: empty boxes, and text kept for screen readers only.
      if (rect.width <= 1 || rect.height <= 1 || getComputedStyle(el).visibility === 'hidden') continue;
      // Sideways scrolling is no way to reach content: the page must reflow instead.
      const sideways = rect.left < -1 || rect.right > width + 1;
      const below = rect.bottom > height + 1 && !reachable(el, 'y');
      if (!sideways && !below) continue;
      strays.push({
        element: `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? `.${el.className.split(' ')[0]}` : ''}`,
        text: (el.textContent ?? '').trim().slice(0, 40),
        rect: { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom },
      });
    }
    return strays;
  });
}

/** Fails with the stray elements, if any, of the page as it shows `view` now; every check is also appended to
 * test-output/reflow-results.jsonl with the viewport it ran at. */
export async function expectReflow(page: Page, view: string): Promise<void> {
  const strays = await strayElements(page);
  await mkdir(OUTPUT_DIR, { recursive: true });
  const viewport = page.viewportSize();
  await appendFile(join(OUTPUT_DIR, 'reflow-results.jsonl'), `${JSON.stringify({ view, viewport, strays: strays.length })}\n`);
  if (strays.length) throw new Error(`reflow: ${view} leaves out of reach ${JSON.stringify(strays.slice(0, 8))}`);
}
