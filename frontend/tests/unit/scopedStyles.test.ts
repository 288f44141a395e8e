import { describe, expect, it } from 'vitest';
import { scopeLivenessStyles, scopeSelector } from '../../scoped-styles';

describe('the liveness style sheets confined to their host element', () => {
  it.each([
    [':root', '.qv-liveness'],
    ['html:focus-within', '.qv-liveness:focus-within'],
    ['body', '.qv-liveness'],
    ['*', '.qv-liveness *'],
    ['[class*=amplify]', '.qv-liveness [class*=amplify]'],
    ['.amplify-button:hover', '.qv-liveness .amplify-button:hover'],
    ['html[dir=rtl] .amplify-field', '.qv-liveness[dir=rtl] .amplify-field'],
    ['body-part', '.qv-liveness body-part'],
    ['[data-amplify-theme]', '.qv-liveness [data-amplify-theme]'],
  ])('%j becomes %j', (selector, scoped) => {
    expect(scopeSelector(selector)).toBe(scoped);
  });

  const rule = (selectors: string[], file: string, parent?: { type: string; name?: string }) => ({
    selectors,
    parent,
    source: { input: { file } },
  });
  const AMPLIFY = '/app/node_modules/@aws-amplify/ui-react-liveness/dist/styles.css';

  it("scopes the libraries' rules only, and leaves key frames and the page's own sheets alone", () => {
    const plugin = scopeLivenessStyles();
    const theirs = rule([':root', '[data-amplify-theme]'], AMPLIFY);
    const frame = rule(['0%'], AMPLIFY, { type: 'atrule', name: 'keyframes' });
    const ours = rule(['body'], '/app/src/app.css');
    for (const r of [theirs, frame, ours]) plugin.Rule(r);
    expect(theirs.selectors).toEqual(['.qv-liveness', '.qv-liveness [data-amplify-theme]']);
    expect(frame.selectors).toEqual(['0%']);
    expect(ours.selectors).toEqual(['body']);
    // A second pass (PostCSS may visit a rule again) changes nothing more.
    plugin.Rule(theirs);
    expect(theirs.selectors).toEqual(['.qv-liveness', '.qv-liveness [data-amplify-theme]']);
  });
});
