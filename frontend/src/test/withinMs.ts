import vm from 'node:vm';

/**
 * Runs `fn` and throws when it takes longer than `ms`, even when it never gives the thread back
 * (a loop that does not end): the test fails rather than hangs.
 */
export function withinMs<T>(ms: number, fn: () => T): T {
  return vm.runInNewContext('fn()', { fn }, { timeout: ms }) as T;
}
