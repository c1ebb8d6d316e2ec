import type { ServiceMessage } from '../service/messages';
import { dispatchMessage, type SocketHandlers } from './messages';

export type SocketStatus = 'disconnected' | 'connecting' | 'connected' | 'reconnecting' | 'error';
export type LinkQuality = 'unknown' | 'good' | 'fair' | 'poor';

export interface SocketSnapshot {
  status: SocketStatus;
  lastError: string | null;
  linkRttMs: number | null;
  linkQuality: LinkQuality;
}

export const PING_INTERVAL_MS = 5000;
export const PONG_TIMEOUT_MS = 15000;
export const MAX_RETRIES = 5;
const MAX_BACKOFF_MS = 30000;
/** A display page never waits longer than this between tries. */
export const FOLLOW_MAX_BACKOFF_MS = 5000;
/**
 * A connection closed sooner than this after it opened, having carried nothing from the service
 * (and not greeted GREETED_WORKING_MS before), counts as a failed try: a service that accepts and
 * at once closes (an ended session, another host taking over), greeting first or not, is not asked
 * again every second, and the console still reaches its give-up.
 */
export const SHORT_LIVED_MS = 5000;
/**
 * A connection the service greeted (its "status" word on taking it) and that then stayed open this
 * long works too, though nothing else came: a quiet stretch of the service (a prayer, a song) whose
 * link drops every few seconds is taken up again at the first step each time. A service that
 * greets and closes at once is still backed off.
 */
export const GREETED_WORKING_MS = 1000;
/**
 * A display socket that stayed open this long works, greeted or not: the service greets no display
 * socket, and in a quiet stretch nothing else comes, so a display whose link drops every few seconds
 * is taken up again at the first step each time. One the service accepts and closes at once is still
 * backed off.
 */
export const DISPLAY_WORKING_MS = 1000;
/**
 * The part of a display's state a message tells. The opening state of a display socket is what the
 * service tells a display as it takes it (the verse on air or a clear, its emphasis, the theme, the
 * banner), which every accepted display socket carries, however late it comes, and which therefore
 * shows no working link: it tells each part at most once. A message that tells a part the socket
 * was already told (a second verse, a verse advance after the verse, a banner after the banner's
 * clear) is past the opening, and shows the link working as any content on a console socket does.
 * Which verse shows is one part however it is told; so is the banner; a channel's messages are that
 * channel's.
 */
function statePart(msg: ServiceMessage): string {
  switch (msg.type) {
    case 'scripture':
    case 'display_clear':
    case 'display_verse_advance':
    case 'translation_change':
      return 'verse';
    case 'display_banner':
    case 'display_banner_clear':
      return 'banner';
    case 'channel_theme':
    case 'channel_verse_part':
      return `${msg.type}:${msg.channelId}`;
    default:
      return msg.type;
  }
}
/** Messages that any accepted connection may carry; only others show the session working. */
const LINK_ONLY_TYPES = new Set<ServiceMessage['type']>(['status', 'pong', 'error']);

/**
 * Whether a message is content from the service: a checked message of a type other than the
 * link's own (a frame dropped at the door is none).
 */
function carriesContent(msg: ServiceMessage): boolean {
  return !LINK_ONLY_TYPES.has(msg.type);
}
const MAX_VALID_RTT_MS = 60000;

export function backoffMs(retriesSoFar: number, capMs = MAX_BACKOFF_MS): number {
  return Math.min(1000 * 2 ** retriesSoFar, capMs);
}

export function qualityForRtt(rttMs: number): LinkQuality {
  if (rttMs < 150) return 'good';
  if (rttMs < 500) return 'fair';
  return 'poor';
}

export interface SessionSocketOptions {
  /** The address, read at each connect. */
  url: () => string;
  /** Host mode sends pings (and audio); display mode only listens. */
  host: () => boolean;
  /** The latest handlers, read at each message. */
  handlers: () => SocketHandlers;
  onChange?: (snapshot: SocketSnapshot) => void;
  createSocket?: (url: string) => WebSocket;
  /** Runs the handling of one message (the React hook commits each message's render at once). */
  deliver?: (handle: () => void) => void;
}

/**
 * One client of the service's session socket: reconnection with backoff, offline
 * handling, ping/pong link quality and message dispatch. Framework-free; the React
 * hook wraps it.
 *
 * Any close the client did not ask for, clean or not, is retried. The count of tries starts afresh
 * after a connection that worked: one that stayed open for SHORT_LIVED_MS, one that carried content
 * (any message but "status", "pong" and "error"; on a display socket, past its opening state),
 * however short it was, one the service greeted that then stayed open for GREETED_WORKING_MS
 * (counted from the greeting), or a display socket that stayed open for DISPLAY_WORKING_MS. A
 * display the service accepts, tells its state (however late) and closes within a second is
 * therefore backed off. The service runs on this machine, so the browser's offline flag (false on a machine without a network) does not stop
 * the retries; the "online" event only hurries a waiting one. The console (host mode) gives up
 * after MAX_RETRIES, and its owner ends listening then. A display page follows for as long as
 * it is open: it keeps trying every FOLLOW_MAX_BACKOFF_MS at most and picks up the next
 * message once the service is back.
 */
export class SessionSocket {
  private ws: WebSocket | null = null;
  private wanted = false;
  private retries = 0;
  /** When the current socket opened (null until it does). */
  private openedAt: number | null = null;
  /** Whether the current socket has carried content from the service. */
  private carried = false;
  /** When the service greeted the current socket (null until it does). */
  private greetedAt: number | null = null;
  /** Display sockets: the parts of the state the current socket was told (see statePart). */
  private readonly told = new Set<string>();
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private pingTimer: ReturnType<typeof setInterval> | null = null;
  private pongTimer: ReturnType<typeof setTimeout> | null = null;
  private lastPingAt: number | null = null;
  private snap: SocketSnapshot = { status: 'disconnected', lastError: null, linkRttMs: null, linkQuality: 'unknown' };
  // Back online: a retry that is waiting goes at once, with the count started afresh.
  private readonly onOnline = () => {
    if (!this.wanted || this.retryTimer === null) return;
    this.retries = 0;
    this.open();
  };

  constructor(private readonly opts: SessionSocketOptions) {
    if (typeof window !== 'undefined') window.addEventListener('online', this.onOnline);
  }

  get snapshot(): SocketSnapshot {
    return this.snap;
  }

  private set(patch: Partial<SocketSnapshot>) {
    const next = { ...this.snap, ...patch };
    const k = Object.keys(patch) as (keyof SocketSnapshot)[];
    if (k.every((key) => next[key] === this.snap[key])) return;
    this.snap = next;
    this.opts.onChange?.(next);
  }

  /** Opens (or reopens) the socket; the caller decides when. */
  connect(): void {
    this.retries = 0;
    this.open();
  }

  private open(): void {
    this.dropSocket();
    this.clearRetry();
    this.wanted = true;
    this.set({ status: 'connecting', lastError: null });
    let ws: WebSocket;
    try {
      const url = this.opts.url();
      ws = this.opts.createSocket ? this.opts.createSocket(url) : new WebSocket(url);
    } catch (err) {
      console.error('Failed to create WebSocket:', err);
      this.set({ status: 'error', lastError: 'Failed to connect' });
      this.scheduleRetry();
      return;
    }
    ws.binaryType = 'arraybuffer';
    this.ws = ws;
    ws.onopen = () => {
      if (this.ws !== ws) return;
      this.openedAt = Date.now();
      this.set({ status: 'connected', linkQuality: 'unknown', linkRttMs: null });
      if (this.opts.host()) this.startPing(ws);
    };
    ws.onerror = () => {
      if (this.ws !== ws) return;
      // The close that follows schedules the retry. The event is not logged: the console keeps what
      // is logged, and the event would keep its socket, and whatever listens on it, for as long.
      console.error('WebSocket error:', ws.url);
      this.set({ lastError: 'Connection error' });
    };
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.ws = null;
      // A failed attempt's socket keeps its handlers (and they the page) alive otherwise: every
      // retry through a long outage would leave four listeners behind.
      ws.onopen = ws.onclose = ws.onerror = ws.onmessage = null;
      this.stopPing();
      if (this.worked()) this.retries = 0;
      this.openedAt = null;
      this.carried = false;
      this.greetedAt = null;
      this.told.clear();
      // A clean close the client did not ask for (a service restarting, a session ended
      // under it) must not leave the page silent either.
      this.set({ linkQuality: 'unknown', linkRttMs: null, status: 'reconnecting' });
      this.scheduleRetry();
    };
    ws.onmessage = (ev) => {
      if (this.ws !== ws || typeof ev.data !== 'string') return;
      const data = ev.data;
      // What a message tells the client itself comes first, so its handler sees it (and a handler
      // that connects again does not have its new socket taken for this one).
      const handle = () =>
        dispatchMessage(data, this.opts.handlers(), (msg) => {
          if (carriesContent(msg) && this.pastOpening(msg)) this.carried = true;
          if (msg.type === 'status' && this.greetedAt === null) this.greetedAt = Date.now();
          if (msg.type === 'error') this.set({ lastError: msg.message });
          else if (msg.type === 'pong') this.onPong(msg.t);
        });
      if (this.opts.deliver) this.opts.deliver(handle);
      else handle();
    };
  }

  /**
   * Whether a content message shows the link working: on a console socket every one does; on a
   * display socket one past its opening state (see statePart), whenever it comes.
   */
  private pastOpening(msg: ServiceMessage): boolean {
    if (this.opts.host()) return true;
    const part = statePart(msg);
    if (this.told.has(part)) return true;
    this.told.add(part);
    return false;
  }

  /** Whether the current socket, closing now, worked (see the class). */
  private worked(): boolean {
    const now = Date.now();
    return (
      this.carried ||
      (this.openedAt !== null && now - this.openedAt >= SHORT_LIVED_MS) ||
      (this.greetedAt !== null && now - this.greetedAt >= GREETED_WORKING_MS) ||
      (!this.opts.host() && this.openedAt !== null && now - this.openedAt >= DISPLAY_WORKING_MS)
    );
  }

  private scheduleRetry(): void {
    if (!this.wanted) return;
    const follow = !this.opts.host();
    if (!follow && this.retries >= MAX_RETRIES) {
      this.set({ status: 'error', lastError: 'Max reconnection attempts reached' });
      return;
    }
    const delay = follow ? backoffMs(this.retries, FOLLOW_MAX_BACKOFF_MS) : backoffMs(this.retries);
    this.retries++;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (this.wanted) this.open();
    }, delay);
  }

  private startPing(ws: WebSocket): void {
    this.stopPing();
    this.pingTimer = setInterval(() => {
      if (this.ws !== ws || ws.readyState !== WebSocket.OPEN) return;
      const t = Date.now();
      try {
        ws.send(JSON.stringify({ type: 'ping', t }));
      } catch {
        return;
      }
      this.lastPingAt = t;
      if (this.pongTimer === null) {
        this.pongTimer = setTimeout(() => {
          this.pongTimer = null;
          this.set({ linkQuality: 'poor' });
        }, PONG_TIMEOUT_MS);
      }
    }, PING_INTERVAL_MS);
  }

  private onPong(t: unknown): void {
    if (this.pongTimer !== null) {
      clearTimeout(this.pongTimer);
      this.pongTimer = null;
    }
    const ref = typeof t === 'number' ? t : this.lastPingAt;
    if (ref === null || !Number.isFinite(ref)) return;
    const rtt = Date.now() - ref;
    if (rtt >= 0 && rtt < MAX_VALID_RTT_MS) this.set({ linkRttMs: rtt, linkQuality: qualityForRtt(rtt) });
  }

  private stopPing(): void {
    if (this.pingTimer !== null) clearInterval(this.pingTimer);
    if (this.pongTimer !== null) clearTimeout(this.pongTimer);
    this.pingTimer = null;
    this.pongTimer = null;
    this.lastPingAt = null;
  }

  private clearRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  /** Forgets the current socket (its later events change nothing) and closes it. */
  private dropSocket(): void {
    const ws = this.ws;
    this.ws = null;
    this.openedAt = null;
    this.carried = false;
    this.greetedAt = null;
    this.told.clear();
    this.stopPing();
    if (ws) {
      ws.onopen = ws.onclose = ws.onerror = ws.onmessage = null;
      try {
        ws.close();
      } catch {
        /* already closing */
      }
    }
  }

  disconnect(): void {
    this.wanted = false;
    this.clearRetry();
    this.dropSocket();
    this.set({ status: 'disconnected', linkQuality: 'unknown', linkRttMs: null });
  }

  /** Sends one audio chunk as a binary frame when open; drops it otherwise. */
  sendAudio(chunk: Blob | ArrayBuffer): void {
    const ws = this.ws;
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    const send = (bytes: ArrayBuffer) => {
      if (this.ws === ws && ws.readyState === WebSocket.OPEN) ws.send(bytes);
    };
    if (chunk instanceof ArrayBuffer) send(chunk);
    else void chunk.arrayBuffer().then(send, (err) => console.warn('Reading audio chunk failed:', err));
  }

  /** Ends the client for good: no socket, no retry, no listeners. */
  dispose(): void {
    this.disconnect();
    if (typeof window !== 'undefined') window.removeEventListener('online', this.onOnline);
  }
}
