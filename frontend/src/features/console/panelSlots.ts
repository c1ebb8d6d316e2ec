// The console's panels (Bible Reader, dialogs, indicators, read-aloud) come from their own folder.
// Each is looked up by name when a component renders; a panel that is not exported renders nothing.
// The panels import parts of the page (the Present button, the controller), so nothing here may be
// looked up while the modules are still loading.
import type { ComponentType } from 'react';
import type { ConsoleController } from './useConsoleController';

type Module = Record<string, unknown>;
const modules = import.meta.glob<Module>('./panels/index.ts', { eager: true });
const found = (): Module => Object.values(modules)[0] ?? {};

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyProps = any;

/** The panel component exported under the name, or null. Call it while rendering. */
export function panel(name: string): ComponentType<AnyProps> | null {
  const c = found()[name];
  return typeof c === 'function' || (typeof c === 'object' && c !== null) ? (c as ComponentType<AnyProps>) : null;
}

const noReadAloud = () => {};

/** Read-aloud's hook, given the controller so it can register its player (`registerReadAloud`). */
export function useReadAloudPanel(controller: ConsoleController): void {
  const hook = found().useReadAloud;
  (typeof hook === 'function' ? (hook as (c: ConsoleController) => void) : noReadAloud)(controller);
}
