import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';

/** The interface look; stored raw. Any other stored text counts as dark. */
export type UiTheme = 'light' | 'dark' | 'system' | (string & {});

interface ThemeContextValue {
  theme: UiTheme;
  setTheme: (theme: UiTheme) => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

const DARK_QUERY = '(prefers-color-scheme: dark)';

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

/** The class the root element gets for a look. */
export function resolveThemeClass(theme: string, prefersDark: boolean): 'light' | 'dark' {
  if (theme === 'system') return prefersDark ? 'dark' : 'light';
  return theme === 'light' ? 'light' : 'dark';
}

/** Touches the root's classes only where the look differs: any change to them restyles the page. */
function applyThemeClass(cls: 'light' | 'dark'): void {
  const root = document.documentElement;
  const other = cls === 'dark' ? 'light' : 'dark';
  if (root.classList.contains(other)) root.classList.remove(other);
  if (!root.classList.contains(cls)) root.classList.add(cls);
}

export function ThemeProvider({
  children,
  defaultTheme = 'system',
  storageKey = 'veltrane-ui-theme',
}: {
  children?: ReactNode;
  defaultTheme?: UiTheme;
  storageKey?: string;
}) {
  const [theme, setThemeState] = useState<UiTheme>(() => {
    const stored = readStored(storageKey) || defaultTheme;
    // On the root before the first commit: children that measure themselves while mounting lay the
    // page out before this provider's layout effect runs, and a look applied after that would style
    // and lay out the whole page a second time.
    applyThemeClass(resolveThemeClass(stored, systemPrefersDark()));
    return stored;
  });

  // Before paint, so a stored light look never flashes dark first; and again whenever it changes.
  useLayoutEffect(() => {
    applyThemeClass(resolveThemeClass(theme, systemPrefersDark()));
    if (theme !== 'system' || typeof window.matchMedia !== 'function') return;
    const mql = window.matchMedia(DARK_QUERY);
    const onChange = () => applyThemeClass(resolveThemeClass('system', mql.matches));
    mql.addEventListener('change', onChange);
    return () => mql.removeEventListener('change', onChange);
  }, [theme]);

  const setTheme = useCallback(
    (next: UiTheme) => {
      try {
        window.localStorage.setItem(storageKey, next);
      } catch {
        // storage unavailable: the look still changes for this page
      }
      setThemeState(next);
    },
    [storageKey],
  );

  const value = useMemo(() => ({ theme, setTheme }), [theme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const ctx = useContext(ThemeContext);
  if (!ctx) throw new Error('useTheme must be used within a ThemeProvider');
  return ctx;
}
