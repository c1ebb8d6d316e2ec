// A console controller made of a state and a few derived values, for drawing panels alone: panels
// select from it as they do from the real one, and `change` moves its state on.
import { act, type ReactNode } from 'react';
import { TooltipProvider } from '@/components/ui/tooltip';
import { ConsoleProvider } from './ConsoleContext';
import type { ConsoleController } from './controller/useConsoleController';
import type { ConsoleState } from './types';

export interface FakeConsole {
  controller: ConsoleController;
  /** Changes the state as the controller's `update` does (listeners told, inside act). */
  change: (patch: Partial<ConsoleState>) => void;
  /** The panels inside the console's provider. */
  wrap: (children: ReactNode) => ReactNode;
}

export function fakeConsole(state: Partial<ConsoleState>, derived: Partial<ConsoleController> = {}): FakeConsole {
  const stateRef = { current: state as ConsoleState };
  const listeners = new Set<() => void>();
  const controller = {
    playing: false,
    capture: { rmsLevel: 0, level: null },
    ...derived,
    state: stateRef.current,
    stateRef,
    subscribeState: (listener: () => void) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  } as unknown as ConsoleController;
  return {
    controller,
    change: (patch) =>
      act(() => {
        stateRef.current = { ...stateRef.current, ...patch };
        listeners.forEach((l) => l());
      }),
    wrap: (children) => (
      <TooltipProvider>
        <ConsoleProvider controller={controller}>{children}</ConsoleProvider>
      </TooltipProvider>
    ),
  };
}
