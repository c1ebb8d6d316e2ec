import { describe, expect, it, vi } from 'vitest';
import { redirectToConsoleIfEntry, rootPageAction } from './rootRoute';

describe('root page routing', () => {
  it.each([
    ['/', 'redirect'],
    ['/index.html', 'redirect'],
    ['/home', 'redirect'],
    ['/home/', 'redirect'],
    ['/home/index.html', 'redirect'],
    ['/nope', 'not-found'],
    ['/control/extra', 'not-found'],
    ['/homepage', 'not-found'],
    ['/_next/static/chunk.js', 'not-found'],
  ] as const)('%s → %s', (path, action) => {
    expect(rootPageAction(path)).toBe(action);
  });

  it('replaces the address (no history entry) only for entry paths', () => {
    const replace = vi.fn();
    expect(redirectToConsoleIfEntry({ pathname: '/', replace })).toBe(true);
    expect(replace).toHaveBeenCalledWith('/control');
    replace.mockClear();
    expect(redirectToConsoleIfEntry({ pathname: '/missing', replace })).toBe(false);
    expect(replace).not.toHaveBeenCalled();
  });
});
