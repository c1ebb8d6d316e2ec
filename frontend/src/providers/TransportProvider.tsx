import { createContext, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';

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

const TransportContext = createContext<TransportContextValue>({ live: null, setLive: () => {} });
const SetLiveContext = createContext<TransportContextValue['setLive']>(() => {});

export function TransportProvider({ children }: { children?: ReactNode }) {
  const [live, setLive] = useState<LiveSession | null>(null);
  const value = useMemo(() => ({ live, setLive }), [live]);
  return (
    <SetLiveContext.Provider value={setLive}>
      <TransportContext.Provider value={value}>{children}</TransportContext.Provider>
    </SetLiveContext.Provider>
  );
}

export function useTransport(): TransportContextValue {
  return useContext(TransportContext);
}

/** Only the setter: its caller (the console, which sets the record on every verse) is not drawn again when the record changes. */
export function useSetLive(): TransportContextValue['setLive'] {
  return useContext(SetLiveContext);
}
