// How the console's panels reach the controller. The context's value never changes, so a panel is
// drawn again only when the part of the console it selects has changed: a detection draws the
// panels whose data it changed, not the whole page.
import { createContext, useCallback, useContext, useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { ConsoleController } from './controller/useConsoleController';
import type { ConsoleState } from './types';

interface ConsoleHandle {
  /** The controller of the page's last drawing: its operations always run the newest version. */
  latest: { current: ConsoleController };
  /** Listeners of the page's drawings (for what the controller derives beside its state). */
  drawn: Set<() => void>;
}

const ConsoleContext = createContext<ConsoleHandle | null>(null);

/** Hands the console page's controller to everything inside it. */
export function ConsoleProvider({ controller, children }: { controller: ConsoleController; children?: ReactNode }) {
  const [handle] = useState<ConsoleHandle>(() => ({ latest: { current: controller }, drawn: new Set() }));
  handle.latest.current = controller;
  useLayoutEffect(() => handle.drawn.forEach((listener) => listener()));
  return <ConsoleContext.Provider value={handle}>{children}</ConsoleContext.Provider>;
}

function useHandle(): ConsoleHandle {
  const value = useContext(ConsoleContext);
  if (!value) throw new Error('the console is used outside the console page');
  return value;
}

/**
 * The console's operations and its newest state, for event handlers: reading it while drawing
 * shows nothing that changes (select with `useConsoleValue` or `useConsoleView` for that).
 */
export function useConsoleActions(): { readonly current: ConsoleController } {
  return useHandle().latest;
}

/** A part of the console's state; the caller is drawn again when it changes (compared with `Object.is`). */
export function useConsoleValue<T>(select: (s: ConsoleState) => T): T {
  const { latest } = useHandle();
  const controller = latest.current;
  const selectRef = useRef(select);
  selectRef.current = select;
  const read = useCallback(() => selectRef.current(latest.current.stateRef.current), [latest]);
  return useSyncExternalStore(controller.subscribeState, read);
}

/**
 * A value the controller derives beside its state (the capture, the playback, the auto-save's
 * snapshot, the navigation); the caller is drawn again when it changes.
 */
export function useConsoleView<T>(select: (c: ConsoleController) => T): T {
  const { latest, drawn } = useHandle();
  const selectRef = useRef(select);
  selectRef.current = select;
  const subscribe = useCallback(
    (listener: () => void) => {
      drawn.add(listener);
      return () => void drawn.delete(listener);
    },
    [drawn],
  );
  const read = useCallback(() => selectRef.current(latest.current), [latest]);
  return useSyncExternalStore(subscribe, read);
}
