// Sums Vitest JSON reports into one line "<suite>: N passed, N failed[, N skipped]"; exits 1 when anything failed.
// Each failed test is also named on stderr as "<suite> failed test: <file> > <test>", for scripts/test's closing list.
// Usage: node scripts/vitest-summary.cjs <suite> <report.json>...
const { existsSync, readFileSync } = require('node:fs');
const { relative } = require('node:path');

const [suite, ...reports] = process.argv.slice(2);
let passed = 0, failed = 0, skipped = 0;
for (const file of reports) {
  if (!existsSync(file)) { failed += 1; console.error(`${suite}: ${file} was not written`); continue; }
  const report = JSON.parse(readFileSync(file, 'utf8'));
  passed += report.numPassedTests;
  failed += report.numFailedTests;
  skipped += report.numPendingTests + report.numTodoTests;
  for (const result of report.testResults) {
    const names = result.assertionResults.filter((a) => a.status === 'failed').map((a) => a.fullName);
    // A file that fails to load has no tests to count; count it as a failure so it cannot hide.
    if (result.status === 'failed' && result.assertionResults.length === 0) {
      failed += 1;
      names.push('(the file did not load)');
    }
    for (const name of names) console.error(`${suite} failed test: ${relative(process.cwd(), result.name)} > ${name}`);
  }
}
console.log(`${suite}: ${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ''));
process.exit(failed > 0 ? 1 : 0);
