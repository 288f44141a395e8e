// Build step: confines the style sheets of the liveness detector's libraries to the element that hosts the detector.
// They style the whole document (body line height, box sizing, `all: unset` on every "amplify" class, theme variables
// on :root), and a style sheet stays in the page once its chunk has loaded: without this, every screen changed after
// the first liveness check.

/** The class of the element the detector is mounted in. */
export const LIVENESS_SCOPE = 'qv-liveness';

const SCOPED_PACKAGES = /[\\/]node_modules[\\/]@aws-amplify[\\/]/;
// The document's own elements become the host element; everything else is looked for inside it.
const DOCUMENT_ROOT = /^(?::root|html|body)(?![\w-])/;

interface Rule {
  selectors: string[];
  parent?: { type: string; name?: string };
  source?: { input?: { file?: string } };
}

/** One selector of those sheets as it applies inside the host element only. */
export function scopeSelector(selector: string, scope = `.${LIVENESS_SCOPE}`): string {
  const trimmed = selector.trim();
  return DOCUMENT_ROOT.test(trimmed) ? trimmed.replace(DOCUMENT_ROOT, scope) : `${scope} ${trimmed}`;
}

/** PostCSS plugin: scopes every style rule of the listed packages; key frames keep their names and steps. */
export function scopeLivenessStyles() {
  return {
    postcssPlugin: 'qv-scope-liveness-styles',
    Rule(rule: Rule) {
      if (!SCOPED_PACKAGES.test(rule.source?.input?.file ?? '')) return;
      if (rule.parent?.type === 'atrule' && /keyframes$/i.test(rule.parent.name ?? '')) return;
      if (rule.selectors.every((s) => s.startsWith(`.${LIVENESS_SCOPE}`))) return;
      rule.selectors = rule.selectors.map((s) => scopeSelector(s));
    },
  };
}
