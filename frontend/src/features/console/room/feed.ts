// The console's own display feed: the socket a display page of the main display opens, held while the
// console is open. What it hears is what the service tells the room, read as a display page reads it
// (the page's own reducer); the room's sender compares the console with it (sender.ts). Only the
// messages that change what a display shows of the Program are read, each once, into a small view:
// no panel is drawn for them.
import { WS_DISPLAY_ENDPOINT } from '@/lib/config';
import type { ServiceMessage } from '@/lib/service';
import { SessionSocket, type SocketHandlers } from '@/lib/socket';
import { displayReducer, initialDisplayState } from '@/pages/display/displayState';
import type { RoomWatcher } from './sender';

const PROGRAM_MESSAGES: ReadonlySet<ServiceMessage['type']> = new Set(['scripture', 'display_clear', 'display_verse_advance', 'verse_highlight', 'translation_change']);
const reduce = displayReducer(() => null);

/** The feed's address: a display socket of the session that tells the service it is a console's (counted apart from display pages). */
export const feedUrl = (session: string) => `${WS_DISPLAY_ENDPOINT(session)}?feed=console`;

export class RoomFeed {
  private state = initialDisplayState(null, false, null);
  private session: string | null = null;
  private connected = false;
  private readonly socket: SessionSocket;
  private readonly handlers: SocketHandlers = {
    onMessage: (msg) => {
      if (!PROGRAM_MESSAGES.has(msg.type)) return;
      const s = (this.state = reduce(this.state, msg));
      this.watcher.heard({ verse: s.cleared ? null : s.current, highlight: s.highlight });
    },
  };

  constructor(
    private readonly watcher: RoomWatcher,
    createSocket?: (url: string) => WebSocket,
  ) {
    this.socket = new SessionSocket({
      url: () => feedUrl(this.session ?? ''),
      host: () => false,
      handlers: () => this.handlers,
      onChange: ({ status }) => {
        const connected = status === 'connected';
        if (connected === this.connected) return;
        this.connected = connected;
        if (connected) this.watcher.opened();
        else this.watcher.closed();
      },
      createSocket,
    });
  }

  /** Follows the session's room (none: no feed). */
  follow(session: string | null): void {
    if (session === this.session) return;
    this.session = session;
    this.state = initialDisplayState(null, false, null);
    if (session) this.socket.connect();
    else this.socket.disconnect();
  }

  dispose(): void {
    this.socket.dispose();
  }
}
