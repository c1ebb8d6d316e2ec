// The outputs state every page of a window shares: the session and its control key, the channel
// roster and share state from the service, the channel portions of the live verse, the main
// display's local preferences, and the broadcast state the console publishes for previews.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  controlKey,
  createChannel,
  deleteChannel,
  onControlKey,
  getShareInfo,
  listChannels,
  setChannelPart,
  setShare,
  updateChannel,
  type ChannelChanges,
  type ChannelResult,
  type CreateChannelBody,
  type OutputChannel,
  type ShareInfo,
} from '../api';
import { resolvePageSessionId } from '../config';
import {
  DEFAULT_MAIN_DISPLAY_NAME,
  readMainDisplayBackground,
  readMainDisplayMonitor,
  readMainDisplayName,
  storeMainDisplayBackground,
  storeMainDisplayMonitor,
  storeMainDisplayName,
} from './mainDisplay';
import { convertLegacyNetworkOutput, migrateLegacyChannels } from './migrations';
import { moveDefaultThemeChannels } from '../theme/defaultMove';
import { withChannelPart } from './parts';
import { IDLE_BROADCAST_STATE, type BroadcastState, type ChannelParts } from './types';
import { createValueStore, useStoreValue, type ValueStore } from '../valueStore';

export const DEFAULT_MAX_CHANNELS = 4;

/** Waits between tries of a key fetch that failed: doubling from the first, up to the last. */
export const KEY_RETRY_MS = { first: 1000, max: 15000 } as const;

export interface OutputsValue {
  sessionId: string | null;
  setSessionId: (id: string) => void;
  apiKey: string | null;
  channels: OutputChannel[];
  maxChannels: number;
  share: ShareInfo | null;
  rosterLoaded: boolean;
  refresh: () => Promise<void>;
  addChannel: (body: CreateChannelBody) => Promise<ChannelResult>;
  patchChannel: (channelId: string, changes: ChannelChanges) => Promise<ChannelResult>;
  removeChannel: (channelId: string) => Promise<boolean>;
  toggleShare: (enabled: boolean) => Promise<ShareInfo | null>;
  applyChannelPart: (channelId: string, index: number | null, count: number, text?: string) => void;
  stepChannelPart: (channelId: string, body: { delta: number }) => Promise<void>;
  mainDisplayName: string;
  renameMainDisplay: (name: string) => void;
  mainDisplayMonitor: string | null;
  setMainDisplayMonitor: (key: string | null) => void;
  mainDisplayBackground: boolean;
  setMainDisplayBackground: (on: boolean) => void;
  publishBroadcast: (state: BroadcastState) => void;
}

export interface OutputsBroadcastValue {
  broadcast: BroadcastState;
  publishBroadcast: (state: BroadcastState) => void;
  channelParts: ChannelParts;
}

const UNAVAILABLE: ChannelResult = { error: 'Outputs unavailable' };
const noop = () => {};

const FALLBACK_OUTPUTS: OutputsValue = {
  sessionId: null,
  setSessionId: noop,
  apiKey: null,
  channels: [],
  maxChannels: DEFAULT_MAX_CHANNELS,
  share: null,
  rosterLoaded: false,
  refresh: async () => {},
  addChannel: async () => UNAVAILABLE,
  patchChannel: async () => UNAVAILABLE,
  removeChannel: async () => false,
  toggleShare: async () => null,
  applyChannelPart: noop,
  stepChannelPart: async () => {},
  mainDisplayName: DEFAULT_MAIN_DISPLAY_NAME,
  renameMainDisplay: noop,
  mainDisplayMonitor: null,
  setMainDisplayMonitor: noop,
  mainDisplayBackground: true,
  setMainDisplayBackground: noop,
  publishBroadcast: noop,
};

const FALLBACK_BROADCAST: OutputsBroadcastValue = {
  broadcast: IDLE_BROADCAST_STATE,
  publishBroadcast: noop,
  channelParts: {},
};

/**
 * The broadcast state changes with every Program verse: it is held in a store, so a change draws
 * only the previews that read it, not everything under the provider.
 */
interface BroadcastHolder {
  live: ValueStore<Live>;
  publishBroadcast: (state: BroadcastState) => void;
}

const OutputsContext = createContext<OutputsValue>(FALLBACK_OUTPUTS);
const OutputsBroadcastContext = createContext<BroadcastHolder>({
  live: createValueStore<Live>({ broadcast: FALLBACK_BROADCAST.broadcast, parts: FALLBACK_BROADCAST.channelParts }),
  publishBroadcast: FALLBACK_BROADCAST.publishBroadcast,
});

/** Everything that belongs to the current session; replaced as a whole when the session changes. */
interface Roster {
  sessionId: string | null;
  apiKey: string | null;
  channels: OutputChannel[];
  maxChannels: number;
  share: ShareInfo | null;
  rosterLoaded: boolean;
}

interface Live {
  broadcast: BroadcastState;
  parts: ChannelParts;
}

const NO_SESSION = { error: 'No session' } as const;

export function OutputsProvider({ children, sessionId: initialSessionId }: { children: ReactNode; sessionId?: string }) {
  const [roster, setRoster] = useState<Roster>(() => ({
    sessionId: initialSessionId || resolvePageSessionId(),
    apiKey: null,
    channels: [],
    maxChannels: DEFAULT_MAX_CHANNELS,
    share: null,
    rosterLoaded: false,
  }));
  const [liveStore] = useState(() => createValueStore<Live>({ broadcast: IDLE_BROADCAST_STATE, parts: {} }));
  const setLive = liveStore.set;
  const [mainDisplayName, setMainDisplayName] = useState(readMainDisplayName);
  const [mainDisplayMonitor, setMainDisplayMonitorState] = useState(readMainDisplayMonitor);
  const [mainDisplayBackground, setMainDisplayBackgroundState] = useState(readMainDisplayBackground);

  // Async work reads the newest session and key here, so answers for an older session are dropped.
  const current = useRef(roster);
  current.current = roster;

  /** Applies a change only while the session it was made for is still the current one. */
  const updateFor = useCallback((sessionId: string, change: (r: Roster) => Roster) => {
    setRoster((prev) => (prev.sessionId === sessionId ? change(prev) : prev));
  }, []);

  const setSessionId = useCallback((id: string) => {
    setRoster((prev) =>
      prev.sessionId === id
        ? prev
        : { ...prev, sessionId: id, apiKey: null, channels: [], maxChannels: DEFAULT_MAX_CHANNELS, share: null, rosterLoaded: false },
    );
    setLive((prev) => (Object.keys(prev.parts).length === 0 ? prev : { ...prev, parts: {} }));
  }, []);

  const refresh = useCallback(async () => {
    const { sessionId, apiKey } = current.current;
    if (!sessionId || !apiKey) return;
    const list = await listChannels(sessionId, apiKey);
    if (list) {
      updateFor(sessionId, (r) => ({
        ...r,
        channels: Array.isArray(list.channels) ? list.channels : [],
        maxChannels: typeof list.max_channels === 'number' ? list.max_channels : r.maxChannels,
      }));
    }
    const share = await getShareInfo(sessionId, apiKey);
    updateFor(sessionId, (r) => ({ ...r, share: share ?? r.share, rosterLoaded: true }));
  }, [updateFor]);

  // The control key of each session, tried again until it comes; an answer that arrives after the
  // session changed is dropped.
  useEffect(() => {
    const sessionId = roster.sessionId;
    if (!sessionId) return;
    let stale = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = (wait: number) => {
      void controlKey(sessionId).then((key) => {
        if (stale) return;
        if (key) updateFor(sessionId, (r) => (r.apiKey === key ? r : { ...r, apiKey: key }));
        else timer = setTimeout(() => attempt(Math.min(wait * 2, KEY_RETRY_MS.max)), wait);
      });
    };
    attempt(KEY_RETRY_MS.first);
    return () => {
      stale = true;
      clearTimeout(timer);
    };
  }, [roster.sessionId, updateFor]);

  // A key rotated or fetched again anywhere on the page replaces the one held.
  useEffect(
    () => onControlKey((sessionId, key) => updateFor(sessionId, (r) => (r.apiKey === key ? r : { ...r, apiKey: key }))),
    [updateFor],
  );

  /** The session and its key for an operation; none while the key has not come (it is being tried again). */
  const sessionKey = useCallback(async (): Promise<{ sessionId: string; apiKey: string } | null> => {
    const { sessionId, apiKey } = current.current;
    return sessionId && apiKey ? { sessionId, apiKey } : null;
  }, []);

  useEffect(() => {
    void refresh();
  }, [roster.sessionId, roster.apiKey, refresh]);

  // The one-time settings migrations, once per page load, when the roster of a session is known.
  const migrationsRan = useRef(false);
  useEffect(() => {
    const { sessionId, apiKey, rosterLoaded } = roster;
    if (!sessionId || !apiKey || !rosterLoaded || migrationsRan.current) return;
    migrationsRan.current = true;
    const ctx = { sessionId, apiKey, channels: () => current.current.channels, refresh };
    void (async () => {
      try {
        await migrateLegacyChannels(ctx);
        await convertLegacyNetworkOutput(ctx);
        await moveDefaultThemeChannels(ctx);
      } catch (err) {
        console.warn('Output settings migration failed:', err);
      }
    })();
  }, [roster, refresh]);

  const addChannel = useCallback(
    async (body: CreateChannelBody): Promise<ChannelResult> => {
      const sk = await sessionKey();
      if (!sk) return NO_SESSION;
      const { sessionId, apiKey } = sk;
      const result = await createChannel(sessionId, apiKey, body);
      if (!result.error) await refresh();
      return result;
    },
    [refresh, sessionKey],
  );

  const patchChannel = useCallback(
    async (channelId: string, changes: ChannelChanges): Promise<ChannelResult> => {
      const sk = await sessionKey();
      if (!sk) return NO_SESSION;
      const { sessionId, apiKey } = sk;
      const result = await updateChannel(sessionId, apiKey, channelId, changes);
      if (!result.error) await refresh();
      return result;
    },
    [refresh, sessionKey],
  );

  const removeChannel = useCallback(
    async (channelId: string): Promise<boolean> => {
      const sk = await sessionKey();
      if (!sk) return false;
      const { sessionId, apiKey } = sk;
      const removed = await deleteChannel(sessionId, apiKey, channelId);
      if (removed) await refresh();
      return removed;
    },
    [refresh, sessionKey],
  );

  const toggleShare = useCallback(
    async (enabled: boolean): Promise<ShareInfo | null> => {
      const sk = await sessionKey();
      if (!sk) return null;
      const { sessionId, apiKey } = sk;
      const share = await setShare(sessionId, apiKey, enabled);
      if (share) updateFor(sessionId, (r) => ({ ...r, share }));
      return share;
    },
    [updateFor, sessionKey],
  );

  const applyChannelPart = useCallback((channelId: string, index: number | null, count: number, text?: string) => {
    setLive((prev) => {
      const parts = withChannelPart(prev.parts, channelId, index, count, text);
      return parts === prev.parts ? prev : { ...prev, parts };
    });
  }, []);

  const stepChannelPart = useCallback(
    async (channelId: string, body: { delta: number }) => {
      const sk = await sessionKey();
      if (!sk) return;
      const { sessionId, apiKey } = sk;
      const answer = await setChannelPart(sessionId, apiKey, channelId, body);
      if (answer && current.current.sessionId === sessionId) {
        applyChannelPart(channelId, answer.part_index, answer.part_count);
      }
    },
    [applyChannelPart, sessionKey],
  );

  // A new live verse starts every channel at its first portion.
  const publishBroadcast = useCallback(
    (state: BroadcastState) => {
      setLive((prev) => {
        const verseChanged = (prev.broadcast.programVerse?.canonical ?? null) !== (state.programVerse?.canonical ?? null);
        return { broadcast: state, parts: verseChanged ? {} : prev.parts };
      });
    },
    [setLive],
  );

  const renameMainDisplay = useCallback((name: string) => setMainDisplayName(storeMainDisplayName(name)), []);
  const setMainDisplayMonitor = useCallback((key: string | null) => {
    storeMainDisplayMonitor(key);
    setMainDisplayMonitorState(key);
  }, []);
  const setMainDisplayBackground = useCallback((on: boolean) => {
    storeMainDisplayBackground(on);
    setMainDisplayBackgroundState(on);
  }, []);

  const outputs = useMemo<OutputsValue>(
    () => ({
      sessionId: roster.sessionId,
      setSessionId,
      apiKey: roster.apiKey,
      channels: roster.channels,
      maxChannels: roster.maxChannels,
      share: roster.share,
      rosterLoaded: roster.rosterLoaded,
      refresh,
      addChannel,
      patchChannel,
      removeChannel,
      toggleShare,
      applyChannelPart,
      stepChannelPart,
      mainDisplayName,
      renameMainDisplay,
      mainDisplayMonitor,
      setMainDisplayMonitor,
      mainDisplayBackground,
      setMainDisplayBackground,
      publishBroadcast,
    }),
    [
      roster,
      setSessionId,
      refresh,
      addChannel,
      patchChannel,
      removeChannel,
      toggleShare,
      applyChannelPart,
      stepChannelPart,
      mainDisplayName,
      renameMainDisplay,
      mainDisplayMonitor,
      setMainDisplayMonitor,
      mainDisplayBackground,
      setMainDisplayBackground,
      publishBroadcast,
    ],
  );

  const broadcast = useMemo<BroadcastHolder>(() => ({ live: liveStore, publishBroadcast }), [liveStore, publishBroadcast]);

  return (
    <OutputsContext.Provider value={outputs}>
      <OutputsBroadcastContext.Provider value={broadcast}>{children}</OutputsBroadcastContext.Provider>
    </OutputsContext.Provider>
  );
}

/** The session, roster and main display state; inert defaults without a provider. */
export function useOutputs(): OutputsValue {
  return useContext(OutputsContext);
}

/** The live broadcast state and channel portions, apart from roster changes. */
export function useOutputsBroadcast(): OutputsBroadcastValue {
  const holder = useContext(OutputsBroadcastContext);
  const live = useStoreValue(holder.live);
  return useMemo(() => ({ broadcast: live.broadcast, publishBroadcast: holder.publishBroadcast, channelParts: live.parts }), [live, holder]);
}
