// @vitest-environment node
// The browser test files run side by side, each with a stand-in service on a port of its own: two
// files on one port take each other's service away mid-test.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const BROWSER = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/browser');

it('no two browser test files start their services on the same port', () => {
  const byPort = new Map<number, string[]>();
  for (const name of readdirSync(BROWSER).filter((n) => n.endsWith('.ts'))) {
    for (const m of readFileSync(join(BROWSER, name), 'utf8').matchAll(/^const \w*PORT\w* = (\d+);/gm)) {
      const port = Number(m[1]);
      byPort.set(port, [...(byPort.get(port) ?? []), name]);
    }
  }
  expect(byPort.size).toBeGreaterThan(10);
  expect([...byPort].filter(([, files]) => files.length > 1)).toEqual([]);
});
