import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';

// The start-up bundle is what the window loads before its first screen: the entry script, the style sheets and any
// script preloaded with it, as the built page names them. Later screens come as chunks of their own.
const DIST = join(__dirname, '../../dist');
const LIMIT_BYTES = 60_000;

function startupFiles(html: string): string[] {
  const named = [...html.matchAll(/<(?:script|link)\b[^>]*\b(?:src|href)="\.\/([^"]+)"[^>]*>/g)];
  return named.map((match) => match[1]);
}

describe('the start-up bundle', () => {
  it('stays within 60 KB gzip', () => {
    const files = startupFiles(readFileSync(join(DIST, 'index.html'), 'utf8'));
    expect(files.some((file) => file.endsWith('.js'))).toBe(true);
    // Gzip at its default level, as the build's own size report counts it.
    const sizes = files.map((file) => [file, gzipSync(readFileSync(join(DIST, file))).length] as const);
    const total = sizes.reduce((sum, [, size]) => sum + size, 0);
    expect(total, `start-up files: ${sizes.map(([file, size]) => `${file} ${size} B`).join(', ')}`).toBeLessThanOrEqual(
      LIMIT_BYTES,
    );
  });
});
