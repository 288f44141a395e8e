// Accessibility audits with axe-core in the page under test; every audit is also appended to
// test-output/axe-results.jsonl so a run's findings can be read in one place.
import { appendFile, mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { FADE_IN_FINISHED, OUTPUT_DIR } from './browser';

const AXE_SCRIPT = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

export interface AxeFinding {
  id: string;
  impact: string | null;
  nodes: number;
}

export interface AxeSummary {
  view: string;
  passes: number;
  incomplete: number;
  violations: AxeFinding[];
}

/** Runs axe on the page as it shows `view` now (after its fade-in, which would skew colours). */
export async function audit(page: Page, view: string): Promise<AxeSummary> {
  await page.evaluate(`${FADE_IN_FINISHED}.then(() => null)`);
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE_SCRIPT });
  const result = await page.evaluate(async () => {
    const run = await (window as any).axe.run(document);
    return {
      passes: run.passes.length as number,
      incomplete: run.incomplete.length as number,
      violations: (run.violations as { id: string; impact: string | null; nodes: unknown[] }[]).map((v) => ({
        id: v.id,
        impact: v.impact,
        nodes: v.nodes.length,
      })),
    };
  });
  const summary = { view, ...result };
  await mkdir(OUTPUT_DIR, { recursive: true });
  await appendFile(join(OUTPUT_DIR, 'axe-results.jsonl'), `${JSON.stringify(summary)}\n`);
  return summary;
}

/** The findings that block: serious and critical ones. */
export function blocking(summary: AxeSummary): AxeFinding[] {
  return summary.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

/** Audits and fails the test on any serious or critical finding. */
export async function expectAccessible(page: Page, view: string): Promise<void> {
  const summary = await audit(page, view);
  const found = blocking(summary);
  if (found.length) throw new Error(`axe: ${view} has ${JSON.stringify(found)}`);
}
