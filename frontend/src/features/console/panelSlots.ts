// The console's panels (Bible Reader, dialogs, indicators, read-aloud) come from their own folder.
// Each is looked up by name; a panel that is not exported renders nothing, so the page works while
// the panels grow. They may also read the controller themselves through `useConsole()`.
import type { ComponentType } from 'react';
import type { ConsoleController } from './useConsoleController';

type Module = Record<string, unknown>;
const found = Object.values(import.meta.glob<Module>('./panels/index.ts', { eager: true }))[0] ?? {};

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyProps = any;

export function panel(name: string): ComponentType<AnyProps> | null {
  const c = found[name];
  return typeof c === 'function' || (typeof c === 'object' && c !== null) ? (c as ComponentType<AnyProps>) : null;
}

/** Read-aloud's hook, given the controller so it can register its player (`registerReadAloud`). */
export const useReadAloudPanel: (controller: ConsoleController) => void =
  typeof found.useReadAloud === 'function' ? (found.useReadAloud as (c: ConsoleController) => void) : () => {};

/** A display helper from the panels, else the given fallback. */
export function panelHelper<T>(name: string, fallback: T): T {
  const h = found[name];
  return (typeof h === typeof fallback ? h : fallback) as T;
}
