import { createContext, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { createValueStore, useStoreValue, type ValueStore } from '@/lib/valueStore';

/** The live session shown by the footer bar while the console listens. */
export interface LiveSession {
  active: boolean;
  /** Milliseconds since the epoch. */
  startedAt: number;
  /** The reference on screen, or null. */
  currentRef: string | null;
  /** Stops listening. */
  onStop?: () => void;
}

interface TransportContextValue {
  live: LiveSession | null;
  setLive: (live: LiveSession | null) => void;
}

// The record changes with every Program verse: it is held in a store, so a change draws only the
// parts that show it.
const fallback = createValueStore<LiveSession | null>(null);
const TransportContext = createContext<ValueStore<LiveSession | null>>(fallback);

export function TransportProvider({ children }: { children?: ReactNode }) {
  const [store] = useState(() => createValueStore<LiveSession | null>(null));
  return <TransportContext.Provider value={store}>{children}</TransportContext.Provider>;
}

export function useTransport(): TransportContextValue {
  const store = useContext(TransportContext);
  const live = useStoreValue(store);
  return useMemo(() => ({ live, setLive: store.set }), [live, store]);
}

/** Only the setter: its caller (the console, which sets the record on every verse) is not drawn again when the record changes. */
export function useSetLive(): TransportContextValue['setLive'] {
  return useContext(TransportContext).set;
}
