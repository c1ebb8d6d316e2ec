// TEMPORARY stand-in for src/lib/outputs until it lands.
import type { ReactNode } from 'react';
import type { ScriptureVerse } from '../lib/scripture';

export function OutputsProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
export function useOutputsBroadcast(): { broadcast: { programVerse: ScriptureVerse | null } } {
  return { broadcast: { programVerse: null } };
}
