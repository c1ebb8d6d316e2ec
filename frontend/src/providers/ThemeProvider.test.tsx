import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider, useTheme } from './ThemeProvider';

function fakeMatchMedia(initialDark: boolean) {
  const listeners = new Set<() => void>();
  const mql = {
    matches: initialDark,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal('matchMedia', () => mql);
  return {
    set(dark: boolean) {
      mql.matches = dark;
      act(() => listeners.forEach((fn) => fn()));
    },
  };
}

const rootClasses = () =>
  ['light', 'dark'].filter((c) => document.documentElement.classList.contains(c));

let api: ReturnType<typeof useTheme>;
function Probe() {
  api = useTheme();
  return null;
}

describe('ThemeProvider', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.className = '';
  });

  it.each([
    ['light', ['light']],
    ['dark', ['dark']],
    ['sepia', ['dark']],
    [null, ['dark']],
  ])('stored %j applies %j', (stored, expected) => {
    fakeMatchMedia(false);
    if (stored !== null) localStorage.setItem('veltrane-theme', stored);
    render(<ThemeProvider defaultTheme="dark" storageKey="veltrane-theme"><Probe /></ThemeProvider>);
    expect(rootClasses()).toEqual(expected);
  });

  it('puts the look on the root before its children first measure themselves', () => {
    // A child that reads its size while mounting lays the page out; a look that came later would
    // style the whole page again and lay it out a second time.
    fakeMatchMedia(false);
    localStorage.setItem('veltrane-ui-theme', 'light');
    let seen: string[] = [];
    render(<ThemeProvider><div ref={(el) => { if (el) seen = rootClasses(); }} /></ThemeProvider>);
    expect(seen).toEqual(['light']);
  });

  it('follows the system look while set to "system", and stops when changed', () => {
    const media = fakeMatchMedia(true);
    render(<ThemeProvider><Probe /></ThemeProvider>);
    expect(api.theme).toBe('system');
    expect(rootClasses()).toEqual(['dark']);
    media.set(false);
    expect(rootClasses()).toEqual(['light']);
    act(() => api.setTheme('dark'));
    expect(localStorage.getItem('veltrane-ui-theme')).toBe('dark');
    media.set(false);
    expect(rootClasses()).toEqual(['dark']);
  });

  it('useTheme needs a provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow('useTheme must be used within a ThemeProvider');
  });
});
