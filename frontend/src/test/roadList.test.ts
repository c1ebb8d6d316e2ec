// @vitest-environment node
// The property tests over every road that changes what the room shows take their roads from the
// room sender's own list, as a record the compiler holds complete: a road added to the sender, or one
// taken from it, fails to compile until both properties cover it. Vitest does not type-check, so the
// check runs here, in the suite.
import { execFile } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';

const FRONTEND = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

describe('the property tests over every road', () => {
  it('compile against the room sender\'s road list', { timeout: 240_000 }, async () => {
    const tsc = resolve(FRONTEND, 'node_modules/typescript/bin/tsc');
    const outcome = await promisify(execFile)(process.execPath, [tsc, '-p', 'tsconfig.roads.json', '--pretty', 'false'], { cwd: FRONTEND }).then(
      () => '',
      (err: { stdout?: string; message: string }) => err.stdout || err.message,
    );
    expect(outcome).toBe('');
  });
});
