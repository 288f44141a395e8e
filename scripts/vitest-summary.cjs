// Sums Vitest JSON reports into one line "<suite>: N passed, N failed[, N skipped]"; exits 1 when anything failed.
// Usage: node scripts/vitest-summary.cjs <suite> <report.json>...
const { existsSync, readFileSync } = require('node:fs');

const [suite, ...reports] = process.argv.slice(2);
let passed = 0, failed = 0, skipped = 0;
for (const file of reports) {
  if (!existsSync(file)) { failed += 1; console.error(`${suite}: ${file} was not written`); continue; }
  const report = JSON.parse(readFileSync(file, 'utf8'));
  passed += report.numPassedTests;
  failed += report.numFailedTests;
  skipped += report.numPendingTests + report.numTodoTests;
  // A file that fails to load has no tests to count; count it as a failure so it cannot hide.
  failed += report.testResults.filter((r) => r.status === 'failed' && r.assertionResults.length === 0).length;
}
console.log(`${suite}: ${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ''));
process.exit(failed > 0 ? 1 : 0);
