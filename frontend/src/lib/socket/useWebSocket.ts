import { useCallback, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { WS_DISPLAY_ENDPOINT, WS_STREAM_ENDPOINT } from '../config';
import type { SocketHandlers } from './messages';
import { SessionSocket, type SocketSnapshot } from './SessionSocket';

export interface UseWebSocketOptions extends SocketHandlers {
  sessionId: string;
  /** "host" streams audio up; anything else is a display. */
  mode: 'host' | 'display' | string;
  asrBackend?: string | null;
  translation?: string | null;
  channelId?: string | null;
}

/** The page's session socket. Nothing connects until the caller calls `connect`. */
export function useWebSocket(options: UseWebSocketOptions) {
  const optsRef = useRef(options);
  optsRef.current = options;
  const [snap, setSnap] = useState<SocketSnapshot>({
    status: 'disconnected',
    lastError: null,
    linkRttMs: null,
    linkQuality: 'unknown',
  });

  const clientRef = useRef<SessionSocket | null>(null);
  const client = useCallback((): SessionSocket => {
    if (clientRef.current === null) {
      clientRef.current = new SessionSocket({
        url: () => {
          const o = optsRef.current;
          return o.mode === 'host'
            ? WS_STREAM_ENDPOINT(o.sessionId, o.asrBackend ?? undefined, o.translation ?? undefined)
            : WS_DISPLAY_ENDPOINT(o.sessionId, o.channelId ?? undefined);
        },
        host: () => optsRef.current.mode === 'host',
        handlers: () => optsRef.current,
        onChange: setSnap,
        // Each message is drawn before the next is handled: two verses arriving within one frame
        // must both reach the screen (and the record of what was shown), not only the second.
        deliver: (handle) => flushSync(handle),
      });
    }
    return clientRef.current;
  }, []);

  // The owner going away closes the socket for good: no retry, timers stopped.
  useEffect(
    () => () => {
      clientRef.current?.dispose();
      clientRef.current = null;
    },
    [],
  );

  const connect = useCallback(() => client().connect(), [client]);
  const disconnect = useCallback(() => clientRef.current?.disconnect(), []);
  const sendAudio = useCallback((chunk: Blob | ArrayBuffer) => clientRef.current?.sendAudio(chunk), []);

  return { ...snap, connect, disconnect, sendAudio };
}
