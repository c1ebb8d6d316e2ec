import { createContext, useContext, type ReactNode } from 'react';
import type { ConsoleController } from './controller/useConsoleController';

const ConsoleContext = createContext<ConsoleController | null>(null);

/** Hands the console page's controller to everything inside it. */
export function ConsoleProvider({ controller, children }: { controller: ConsoleController; children?: ReactNode }) {
  return <ConsoleContext.Provider value={controller}>{children}</ConsoleContext.Provider>;
}

/** The live console's state and operations; only inside the console page. */
export function useConsole(): ConsoleController {
  const value = useContext(ConsoleContext);
  if (!value) throw new Error('useConsole is used outside the console page');
  return value;
}
