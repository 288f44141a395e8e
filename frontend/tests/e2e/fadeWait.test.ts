// The wait that audits and screenshots rely on: every fade settled, whatever happened to the faded parts.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FADE_IN_FINISHED, launchChromium, type BrowserSession } from './support/browser';

let chromium: BrowserSession;
beforeAll(async () => {
  chromium = await launchChromium();
});
afterAll(async () => {
  await chromium?.close();
});

const SCREEN = `<style>.screen > * { animation: fade-in 0.4s ease-out } .spinner { animation: spin 1s linear infinite }
@keyframes fade-in { from { opacity: 0 } to { opacity: 1 } } @keyframes spin { to { rotate: 1turn } }</style>
<section class="screen"><p id="loading">Loading...</p><div class="spinner"></div></section>`;

describe('the fade-in wait', () => {
  it.each([
    ['a fading part is removed (its fade is cancelled)', `document.getElementById('loading').remove()`],
    ['a part that arrives later fades in on its own', `document.querySelector('.screen').append(document.createElement('p'))`],
  ])('settles once nothing fades when %s, leaving endless animations running', async (_case, change) => {
    const page = await chromium.browser.newPage();
    await page.setContent(SCREEN);
    await page.evaluate(`setTimeout(() => { ${change}; }, 100)`);
    await page.evaluate(`${FADE_IN_FINISHED}.then(() => null)`);
    const running = await page.evaluate(() =>
      document.getAnimations().map((a) => (a as CSSAnimation).animationName + ':' + a.playState),
    );
    expect(running).toEqual(['spin:running']);
    await page.close();
  });
});
