// What the audience sees is the console's to say: the Program verse, whether the output is live, and
// the emphasis on the verse. This sender alone brings the service, and so the room, to it. The roads
// (presses, detections, resets) change the console's state and tell the sender why, as one of the
// inputs below; the sender compares the state with what the service holds and sends the difference.
//
// What the service holds it learns from two places: the answers to its own requests, and the display
// feed (feed.ts), which hears what the service tells its displays. The feed shows what no answer can:
// a request given up on that landed after all, an answer that came after the console moved on, the
// service moving by itself, a restart (seen or not), and what is on air when the console loads. A
// difference the console did not cause is put right (or, where the service may move by itself and
// the console was told, it has already taken the move), never assumed away.
//
// Two lanes. What blanks the room at a press (Escape's clear and output off, the switch turned off)
// goes at once, beside whatever is in flight: a blank never waits behind a slow verse. Everything else
// goes one request at a time, after the blanks in flight, and the newest state wins: what changes
// while a request is out is folded into the next one, so a held step sends the verse it has reached,
// and a press waits for no more than what is in flight. In that lane the order keeps the room from
// showing what the console does not: the clear and output off first, then the verse asked for, then
// what lights the room (the Program presented again, output on) once the Program is right, then the
// emphasis. A refused request is tried again with a back-off; the console marks the room meanwhile.
import { reportBugToast } from '@/lib/bugReport';
import type { ScriptureVerse } from '@/lib/scripture';
import type { HighlightRange } from '@/lib/theme/types';
import { toast } from '@/lib/toast';
import { SERVICE_ENDPOINTS, type OverrideResult, type RoomEndpoints } from './endpoints';

/** What the room should show, as the console says it. */
export interface RoomState {
  program: ScriptureVerse | null;
  /** The output is live (false: blanked). */
  live: boolean;
  highlight: HighlightRange[] | null;
}

/** What the display feed heard the room told last: the verse a display shows (null: none) and its emphasis. */
export interface RoomView {
  verse: ScriptureVerse | null;
  highlight: HighlightRange[] | null;
}

/** What the display feed tells the sender. */
export interface RoomWatcher {
  /** The feed's socket opened (again): the service's opening state may follow. */
  opened(): void;
  /** The feed's socket closed; it opens again by itself. */
  closed(): void;
  /** A message that changes what a display shows of the Program came; the view after it. */
  heard(view: RoomView): void;
}

/** The roads on which the operator asks the service for a verse; the Program becomes its answer. */
export type AskRoad = 'take' | 'broadcast' | 'present' | 'rebroadcast' | 'step';

/** A verse asked of the service. */
export interface VerseAsk {
  road: AskRoad;
  reference: string;
  /** Sent with "override": true (presents, re-broadcasts, steps). */
  override: boolean;
  /** Asks with the same key and no other change of the Program between them are one press (a double Take, a held step). */
  key?: string;
  /** The service's answer; `current` is false once a later press changed the Program. */
  answered(result: OverrideResult, current: boolean): void;
  /** A later press took its place before it was sent. */
  dropped?(): void;
}

/** Roads that change the console's state and tell the sender why. */
export type RoomNote =
  /** Escape: no Program, blanked; the clear and output off go at once, even when the service should hold that already. */
  | { road: 'clear' }
  /** The output switch: its request is sent whatever the service was last told; off goes at once. */
  | { road: 'switch' }
  /** The emphasis set or cleared by the operator. */
  | { road: 'emphasis' }
  /** The Program dropped with the session. */
  | { road: 'fullReset' }
  /** The service put a verse on air itself: an auto-live detection, a verse advance, a translation change. */
  | { road: 'autoLive' | 'advance' | 'translation'; shows: ScriptureVerse };

/**
 * What changes the room with no road of the console, which only the display feed shows: an answer
 * (or a request given up on) landing after the console moved on, a restart of the service (with the
 * console listening or not), and the console loading while something is on air.
 */
export type RoomSurprise = 'lateLanding' | 'restart' | 'load';

/** Every road that changes what the room shows. */
export type RoomRoad = AskRoad | RoomNote['road'] | 'resetSession' | RoomSurprise;

/**
 * How the console marks a room that differs from it: a refused request being sent again, one given
 * up after its last try, or a difference the feed showed that is being put right.
 */
export type RoomLag = 'retrying' | 'stopped' | 'correcting';

export interface RoomPorts {
  /** What the console says the room should show, now. */
  wanted(): RoomState;
  session(): string | null;
  /** The service's screen endpoints unless a test gives its own. */
  endpoints?: RoomEndpoints;
  /** How the room differs from the console, or null while it does not. */
  lag(lag: RoomLag | null): void;
  /** The switch turned on and the output refused it: the Program verse is presented again. */
  presentAgain(reference: string): void;
  /** The console loaded while this verse was on air (with this emphasis): it takes it as its Program, live. */
  takeOnAir(verse: ScriptureVerse, highlight: HighlightRange[] | null): void;
  /** The Program verse presented again came back in another text (the service's translation): the room draws that. */
  takeText(verse: ScriptureVerse): void;
}

/** Retries of a refused request: the first after `firstMs`, doubling up to `longestMs`, at most `limit` tries. */
export const retryTiming = { firstMs: 500, longestMs: 10_000, limit: 8 };

/**
 * The display feed's times: a difference it shows is acted on once the room has been quiet this long
 * (`settleMs`: nothing in flight, nothing heard, so a move of the service that reaches the console's
 * own socket a moment later is taken, not undone); a feed that opened and heard nothing of the Program
 * within `openingMs` opened on a service that holds nothing (just started, or never told).
 */
export const roomTiming = { settleMs: 400, openingMs: 1000 };

const UNKNOWN: unique symbol = Symbol('unknown');
type Known<T> = T | typeof UNKNOWN;
type Field = 'program' | 'output' | 'highlight';
const FIELDS: Field[] = ['program', 'output', 'highlight'];
const PROGRAM: Field[] = ['program', 'highlight'];

/** The emphasis as a small value to compare ('' for none). */
export const emphasisKey = (ranges: HighlightRange[] | null | undefined) => (ranges && ranges.length > 0 ? ranges.map((r) => `${r.start}-${r.end}`).join(',') : '');

/** Whether the room, as the feed heard it, shows what the console says (the verse and its emphasis, or nothing). */
export function roomAgrees(view: RoomView, w: RoomState): boolean {
  const want = w.live ? w.program : null;
  if (!view.verse || !want) return !view.verse && !want;
  return view.verse.canonical === want.canonical && emphasisKey(view.highlight) === emphasisKey(w.highlight);
}

interface Queued extends VerseAsk {
  epoch: number;
  done: () => void;
}

/** Toasts a blank owes the operator: Escape's "Display cleared", and "Failed to clear display" for Escape and the switch. */
interface BlankToasts {
  cleared: boolean;
  failed: boolean;
}
const NO_TOASTS: BlankToasts = { cleared: false, failed: false };

export class RoomSender implements RoomWatcher {
  /** What the service holds, as far as the answers and the feed tell (unknown: it may hold anything). */
  private told: { program: Known<string | null>; output: Known<boolean>; highlight: Known<string> } = { program: UNKNOWN, output: UNKNOWN, highlight: UNKNOWN };
  private waiting: Queued | null = null;
  private flying: Queued | null = null;
  /** Grows with every press that changes the Program: an answer to an older ask no longer decides it. */
  private epoch = 0;
  private resets: Array<(answer: boolean | null) => void> = [];
  /** Requests presses owe whatever the service was last told. */
  private owed = { clear: false, off: false, on: false, highlight: false };
  private toasts = { blank: NO_TOASTS, liveFallback: false };
  private failures: Record<Field, number> = { program: 0, output: 0, highlight: 0 };
  private retryAt: Record<Field, number> = { program: 0, output: 0, highlight: 0 };
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /**
   * Requests that may cross: per field, how often it was touched (a request sent, a move of the
   * service, a restart) and how many requests on it are out. An answer whose field was touched while
   * it was out, or that went out beside another, tells nothing of what the service ended on.
   */
  private touches: Record<Field, number> = { program: 0, output: 0, highlight: 0 };
  private inFlight: Record<Field, number> = { program: 0, output: 0, highlight: 0 };

  // The display feed.
  private feed: 'closed' | 'opening' | 'open' = 'closed';
  private view: RoomView | null = null;
  private openingTimer: ReturnType<typeof setTimeout> | null = null;
  private settleTimer: ReturnType<typeof setTimeout> | null = null;
  /** The room was looked at since anything last happened: what is still unknown cannot be learned. */
  private checked = false;
  /** The room has been seen, or the operator pressed: until then the sender sends nothing by itself. */
  private seen = false;
  /** The operator pressed since the page loaded: the console no longer takes what is on air. */
  private pressed = false;
  /** The first look at the room after the page loaded is still to come. */
  private firstLook = true;
  private correcting = false;
  /** The feed's view is what the displays kept from before the service started anew, until it hears again. */
  private viewKept = false;
  /** The feed heard of a room the service was not taken to hold since the room was last looked at. */
  private heardOther = false;
  /** The verses the feed heard while requests were out (until none is). */
  private heardOut: string[] = [];
  /** The room stayed blank once already where the service should show a verse. */
  private blankMissed = false;

  private last: RoomState | null = null;
  private idlers: Array<() => void> = [];
  private lagShown: RoomLag | null = null;
  private busy = false;
  /** Blanks in flight. */
  private blanking = 0;
  private scheduled = false;
  private disposed = false;

  private readonly endpoints: RoomEndpoints;

  constructor(private readonly ports: RoomPorts) {
    this.endpoints = ports.endpoints ?? SERVICE_ENDPOINTS;
  }

  /** A verse asked for; settles once it has been answered or was dropped. */
  ask(ask: VerseAsk): Promise<void> {
    if (ask.key !== undefined && [this.waiting, this.flying].some((q) => q !== null && q.key === ask.key && q.epoch === this.epoch)) return Promise.resolve();
    this.press();
    this.epoch += 1;
    this.dropWaiting();
    return new Promise((done) => {
      this.waiting = { ...ask, epoch: this.epoch, done };
      this.tryNow();
    });
  }

  /** A road changed the console's state: why. */
  note(note: RoomNote): void {
    switch (note.road) {
      case 'clear':
        this.press();
        this.epoch += 1;
        this.dropWaiting();
        this.owed.clear = this.owed.off = true;
        this.owed.on = false;
        this.toasts.blank = { cleared: true, failed: true };
        this.blank();
        break;
      case 'switch':
        this.press();
        if (this.ports.wanted().live) {
          this.owed.on = this.toasts.liveFallback = true;
        } else {
          this.owed.on = false;
          this.owed.off = true;
          this.toasts.blank = { cleared: false, failed: true };
          this.blank();
        }
        break;
      case 'emphasis':
        this.press();
        this.owed.highlight = true;
        break;
      case 'fullReset':
        this.press();
        this.epoch += 1;
        this.dropWaiting();
        break;
      case 'autoLive':
      case 'advance':
      case 'translation':
        this.moved(note.shows, note.road === 'translation');
        // Not the operator's: what waits for a retry keeps waiting, and a press made meanwhile stands.
        this.activity();
        this.poke();
        return;
    }
    this.tryNow();
  }

  /** The session's reset, sent in its turn; whether the service keeps what is on air the feed shows. Null without a session. */
  reset(): Promise<boolean | null> {
    this.press();
    return new Promise((answer) => {
      this.resets.push(answer);
      this.tryNow();
    });
  }

  /** The console's state changed: sends what now differs. */
  changed(): void {
    const w = this.ports.wanted();
    const last = this.last;
    this.last = w;
    if (last && last.program === w.program && last.live === w.live && last.highlight === w.highlight) return;
    this.report();
    this.poke();
  }

  /** While a blank pressed has not reached the service, a move of the service does not undo it. */
  blankPending(): boolean {
    return this.blanking > 0;
  }

  /** Settles once nothing is left to send now and the room has been looked at (a refused request may still wait for its retry). */
  idle(): Promise<void> {
    return new Promise((settled) => {
      this.idlers.push(settled);
      this.poke();
      this.settleIdlers();
    });
  }

  /** The console is on the page (again): sending may go on. */
  resume(): void {
    this.disposed = false;
    this.poke();
  }

  /** The console went away: nothing more is sent, and what waits is let go. */
  dispose(): void {
    this.disposed = true;
    for (const timer of [this.retryTimer, this.openingTimer, this.settleTimer]) if (timer !== null) clearTimeout(timer);
    this.retryTimer = this.openingTimer = this.settleTimer = null;
    this.dropWaiting();
    this.resets.splice(0).forEach((answer) => answer(null));
    this.idlers.splice(0).forEach((settled) => settled());
  }

  // ---- the display feed ------------------------------------------------------------------

  opened(): void {
    this.feed = 'opening';
    this.activity();
    if (this.openingTimer !== null) clearTimeout(this.openingTimer);
    this.openingTimer = setTimeout(() => {
      this.openingTimer = null;
      if (this.feed === 'opening' && !this.disposed) this.heldNothing();
    }, roomTiming.openingMs);
  }

  closed(): void {
    this.feed = 'closed';
    if (this.openingTimer !== null) clearTimeout(this.openingTimer);
    this.openingTimer = null;
    this.correcting = false;
    this.report();
    this.poke();
  }

  heard(view: RoomView): void {
    const shown = view.verse?.canonical ?? null;
    if (FIELDS.some((f) => this.inFlight[f] > 0)) {
      // Verses heard while requests are out: an answer that tells another cannot say what the service ended on.
      if (shown !== null) this.heardOut.push(shown);
    } else if (shown !== null ? shown !== this.told.program : this.told.program !== null) {
      // News of the room no request of ours is out for, that the service was not taken to hold: a
      // verse it put on air (a move, a late landing), or a blank (a late clear, or output off).
      this.heardOther = true;
    }
    this.view = view;
    this.viewKept = false;
    if (this.feed === 'opening') {
      this.feed = 'open';
      if (this.openingTimer !== null) clearTimeout(this.openingTimer);
      this.openingTimer = null;
    }
    this.activity();
    // With nothing of ours on its way, a room that differs from the console is marked from now on
    // (it is put right, or the console takes the move, once the room is quiet).
    if (!this.busy && this.blanking === 0 && !this.scheduled && this.seen && !this.firstLook && !roomAgrees(view, this.ports.wanted())) this.correcting = true;
    this.report();
  }

  /**
   * The feed opened on a service that holds nothing of the room (it started anew, or was never
   * told): no Program, the output live, no emphasis. Whatever was out meanwhile may have landed
   * before or after.
   */
  private heldNothing(): void {
    this.feed = 'open';
    // What the feed heard before is what the displays kept, not what the service holds.
    this.viewKept = true;
    for (const f of FIELDS) this.touches[f] += 1;
    this.told = { program: null, output: true, highlight: '' };
    this.seen = true;
    this.firstLook = false;
    this.activity();
    this.poke();
  }

  /** Something happened to the room: it is looked at again once quiet. */
  private activity(): void {
    this.checked = false;
    if (this.feed !== 'open' || this.disposed) return;
    if (this.settleTimer !== null) clearTimeout(this.settleTimer);
    this.settleTimer = setTimeout(() => {
      this.settleTimer = null;
      this.settled();
    }, roomTiming.settleMs);
  }

  /** The room has been quiet: look at it, then send what now differs. */
  private settled(): void {
    if (this.disposed || this.busy || this.blanking > 0) return;
    this.look();
    this.poke();
    this.settleIdlers();
  }

  /**
   * Reads the room as the feed heard it: on the first look after the page loaded, with nothing pressed,
   * the console takes what is on air; then what the service holds is learned from what its displays
   * were told, and a room that differs from the console is marked while it is put right.
   */
  private look(): void {
    const view = this.view;
    if (this.feed === 'open' && view && this.viewKept && !roomAgrees(view, this.ports.wanted())) {
      // Displays kept what a service that started anew no longer holds, and the console does not say:
      // the blank goes to them too.
      this.correcting = true;
      if (!(this.ports.wanted().live && this.ports.wanted().program)) this.told.program = UNKNOWN;
    } else if (this.feed === 'open' && view && !this.viewKept) {
      if (this.firstLook && !this.pressed && view.verse && !this.ports.wanted().program) this.ports.takeOnAir(view.verse, view.highlight);
      const t = this.told;
      if (view.verse) {
        // Displays are told the Program while the output is live, and every change of it.
        t.program = view.verse.canonical;
        t.output = true;
        t.highlight = emphasisKey(view.highlight);
        this.blankMissed = false;
      } else if (this.heardOther && t.program !== UNKNOWN) {
        // A blank no request of ours made, or another verse shown and blanked after: by a clear, or
        // by output off over a verse. What the service holds is not known.
        t.program = t.highlight = UNKNOWN;
      } else if (t.output === true && t.program !== null) {
        // Blank where a verse should show: its Program went (a clear that landed late), or its output
        // (an output off that did). The first is taken first; should the Program sent again leave the
        // room blank, the output is not known either.
        if (this.blankMissed) t.output = UNKNOWN;
        else [t.program, t.highlight] = [null, ''];
        this.blankMissed = true;
      } else if (t.program !== null && t.program !== UNKNOWN) t.output = false;
      if (!roomAgrees(view, this.ports.wanted())) this.correcting = true;
    }
    if (this.feed === 'open') {
      this.seen = true;
      this.firstLook = false;
    }
    this.heardOther = false;
    this.checked = true;
    this.report();
  }

  /** The service put a verse on air itself; crossed by a request of ours, what it ended on is not known. */
  private moved(verse: ScriptureVerse, translation: boolean): void {
    for (const f of PROGRAM) this.touches[f] += 1;
    if (this.inFlight.program > 0) {
      this.told.program = this.told.highlight = UNKNOWN;
      return;
    }
    // The same verse in another translation keeps its emphasis on the displays; another verse has none.
    if (!translation || this.told.program !== verse.canonical) this.told.highlight = '';
    this.told.program = verse.canonical;
  }

  // ---- sending ---------------------------------------------------------------------------

  /** An operator's press: the room counts as seen (the console says what it shows), and the console no longer takes what is on air. */
  private press(): void {
    this.pressed = this.seen = true;
  }

  private poke(): void {
    if (this.busy || this.blanking > 0 || this.scheduled || this.disposed) return;
    this.scheduled = true;
    queueMicrotask(() => {
      this.scheduled = false;
      void this.pump();
    });
  }

  /** An operator's road: whatever waits for a retry is tried again now. */
  private tryNow(): void {
    for (const f of FIELDS) this.failures[f] = 0;
    this.poke();
  }

  private async pump(): Promise<void> {
    if (this.busy || this.blanking > 0 || this.disposed) return;
    this.busy = true;
    try {
      for (let job = this.next(); job && !this.disposed; job = this.next()) {
        await job();
        this.sortHeard();
        this.report();
      }
    } finally {
      this.busy = false;
    }
    this.afterWork();
  }

  private afterWork(): void {
    this.report();
    this.scheduleRetry();
    this.settleIdlers();
  }

  private settleIdlers(): void {
    if (this.busy || this.blanking > 0 || this.scheduled || this.settleTimer !== null || this.openingTimer !== null) return;
    this.idlers.splice(0).forEach((settled) => settled());
  }

  /**
   * The blank lane: what blanks at a press goes at once, beside whatever is in flight, an earlier
   * blank included (the clear and output off side by side); the other lane waits for it.
   */
  private blank(): void {
    const session = this.ports.session();
    const { clear, off } = this.owed;
    const toasts = this.toasts.blank;
    this.owed.clear = this.owed.off = false;
    this.toasts.blank = NO_TOASTS;
    if (this.disposed || !session || !(clear || off)) return;
    this.blanking += 1;
    void Promise.all([
      clear ? this.sendClear(session, toasts) : null,
      off ? this.sendOff(session, { fallback: !clear, toasts: clear ? NO_TOASTS : toasts }) : null,
    ]).finally(() => {
      this.blanking -= 1;
      this.sortHeard();
      if (this.blanking > 0) return this.report();
      this.afterWork();
      this.poke();
    });
  }

  /** The next request of the one-at-a-time lane, in the order that keeps the room from showing what the console does not. */
  private next(): (() => Promise<void>) | null {
    if (this.blanking > 0) return null;
    const session = this.ports.session();
    if (this.resets.length > 0) return () => this.sendReset(session);
    if (!session) return this.waiting ? () => this.sendAsk(null) : null;
    const w = this.ports.wanted();
    const program = w.program?.canonical ?? null;
    const t = this.told;
    // What is unknown is guessed (sent again) only once the room has been looked at, or when no feed can tell.
    const mayGuess = this.feed === 'closed' || this.checked;
    if (this.seen) {
      // A verse asked for after the Program went takes its place anyway.
      if (program === null && t.program !== null && !this.waiting && this.due('program')) return () => this.sendClear(session, NO_TOASTS);
      if (!w.live && t.output !== false && this.due('output')) return () => this.sendOff(session, { fallback: t.program !== null, toasts: NO_TOASTS });
    }
    if (this.waiting) return () => this.sendAsk(session);
    if (!this.seen) return null;
    if (w.program && t.program !== program && (w.live || t.output === false) && this.due('program') && (t.program !== UNKNOWN || mayGuess)) {
      const verse = w.program;
      return () => this.restore(session, verse);
    }
    if (w.live && (t.output !== true || this.owed.on) && t.program === program && this.due('output') && (t.output !== UNKNOWN || this.owed.on || mayGuess)) {
      return () => this.sendOn(session);
    }
    const highlight = emphasisKey(w.highlight);
    if (t.program === program && (t.highlight !== highlight || this.owed.highlight) && this.due('highlight') && (t.highlight !== UNKNOWN || this.owed.highlight || mayGuess)) {
      const ranges = w.highlight ?? [];
      return () => this.sendHighlight(session, ranges, highlight);
    }
    return null;
  }

  /**
   * Marks a request on these fields as sent; at its answer, gives the fields another touch crossed.
   * A request that puts `shows` on the Program (a verse, or null for a clear) is crossed too when the
   * feed heard another verse while it was out: something else put that one on air meanwhile.
   */
  private start(fields: Field[]): (shows?: string | null) => ReadonlySet<Field> {
    const marks = fields.map((f) => ({ f, beside: this.inFlight[f] > 0, at: (this.touches[f] += 1) }));
    const heardAt = this.heardOut.length;
    for (const f of fields) this.inFlight[f] += 1;
    return (shows) => {
      for (const f of fields) this.inFlight[f] -= 1;
      const crossed = new Set(marks.filter((m) => m.beside || this.touches[m.f] !== m.at).map((m) => m.f));
      if (shows !== undefined && this.heardOut.slice(heardAt).some((heard) => heard !== shows)) PROGRAM.forEach((f) => crossed.add(f));
      this.activity();
      return crossed;
    };
  }

  /**
   * Once nothing is out: a verse heard while requests were out that the service is not taken to hold
   * came from elsewhere (a request given up on that landed, a move of the service), whatever the room
   * shows by now.
   */
  private sortHeard(): void {
    if (FIELDS.some((f) => this.inFlight[f] > 0)) return;
    if (this.heardOut.some((heard) => heard !== this.told.program)) this.heardOther = true;
    this.heardOut.length = 0;
  }

  /** The service put this Program on air (a new verse, or one sent again, has no emphasis), unless crossed. */
  private shows(canonical: string | null, crossed: ReadonlySet<Field>): void {
    this.told.program = crossed.has('program') ? UNKNOWN : canonical;
    this.told.highlight = crossed.has('highlight') ? UNKNOWN : '';
  }

  private async sendAsk(session: string | null): Promise<void> {
    const ask = this.waiting!;
    this.waiting = null;
    this.flying = ask;
    const answered = session ? this.start(PROGRAM) : null;
    const result: OverrideResult = session ? await this.endpoints.override(session, ask.reference, ask.override) : { ok: false, status: null, detail: null };
    const crossed = answered?.(result.ok ? result.verses[0]?.canonical : undefined);
    this.flying = null;
    if (crossed) {
      if (result.ok && result.verses.length > 0) this.shows(result.verses[0].canonical, crossed);
      // Taken without a verse, or no answer: it may have changed anything. Refused: it changed nothing.
      else if (result.ok || result.status === null) this.told.program = this.told.highlight = UNKNOWN;
    }
    try {
      if (!this.disposed) ask.answered(result, ask.epoch === this.epoch);
    } finally {
      ask.done();
    }
  }

  private async sendClear(session: string, toasts: BlankToasts): Promise<void> {
    const answered = this.start(PROGRAM);
    const ok = await this.endpoints.clear(session);
    const crossed = answered(ok ? null : undefined);
    if (ok) {
      this.shows(null, crossed);
      this.succeeded('program');
      if (toasts.cleared) toast.success('Display cleared');
    } else {
      // Refused, or given up on after its time: it may still land.
      this.told.program = this.told.highlight = UNKNOWN;
      this.failed('program');
      if (toasts.failed) reportBugToast('Failed to clear display');
    }
  }

  /** The output switch to `on`; true once the service took it. */
  private async switchOutput(session: string, on: boolean): Promise<boolean> {
    const answered = this.start(['output']);
    const ok = await this.endpoints.output(session, on);
    const crossed = answered();
    this.told.output = ok && !crossed.has('output') ? on : UNKNOWN;
    return ok;
  }

  /** Output off; refused, it falls back to the clear (the switch's press always, otherwise while the service may hold a verse). */
  private async sendOff(session: string, how: { fallback: boolean; toasts: BlankToasts }): Promise<void> {
    if (await this.switchOutput(session, false)) return this.succeeded('output');
    this.failed('output');
    if (how.fallback) await this.sendClear(session, { cleared: false, failed: how.toasts.failed });
  }

  /** Output on; refused after the switch was turned on, the Program verse is presented again. */
  private async sendOn(session: string): Promise<void> {
    const fallback = this.toasts.liveFallback;
    this.owed.on = this.toasts.liveFallback = false;
    if (await this.switchOutput(session, true)) return this.succeeded('output');
    // Before the failure is counted: the verse asked for again is an ask like any other.
    // A verse asked for since takes its place anyway.
    const program = this.ports.wanted().program;
    if (fallback && program && !this.waiting) this.ports.presentAgain(program.reference);
    this.failed('output');
  }

  /** The Program verse presented again to a service that does not hold it. */
  private async restore(session: string, verse: ScriptureVerse): Promise<void> {
    const answered = this.start(PROGRAM);
    const result = await this.endpoints.override(session, verse.reference, false);
    const crossed = answered(result.ok ? result.verses[0]?.canonical : undefined);
    const first = result.ok ? result.verses[0] : undefined;
    if (first) this.shows(first.canonical, crossed);
    else if (result.ok || result.status === null) this.told.program = this.told.highlight = UNKNOWN;
    if (first?.canonical !== verse.canonical) return this.failed('program');
    this.succeeded('program');
    const now = this.ports.wanted().program;
    if (now?.canonical === first.canonical && now.text !== first.text) this.ports.takeText(first);
  }

  private async sendHighlight(session: string, ranges: HighlightRange[], key: string): Promise<void> {
    this.owed.highlight = false;
    const answered = this.start(['highlight']);
    const ok = await this.endpoints.highlight(session, ranges);
    const crossed = answered();
    if (ok) {
      this.told.highlight = crossed.has('highlight') ? UNKNOWN : key;
      this.succeeded('highlight');
    } else {
      this.told.highlight = UNKNOWN;
      this.failed('highlight');
    }
  }

  private async sendReset(session: string | null): Promise<void> {
    const answers = this.resets.splice(0);
    const answered = session ? this.start(PROGRAM) : null;
    const ok = session ? await this.endpoints.reset(session) : null;
    answered?.();
    // The session's detection state starts over. Whether the service keeps what is on air is its
    // own: the feed shows it (and, with no feed, the Program is presented again).
    if (session) this.told.program = this.told.highlight = UNKNOWN;
    answers.forEach((answer) => answer(ok));
  }

  private dropWaiting(): void {
    const dropped = this.waiting;
    this.waiting = null;
    if (!dropped) return;
    try {
      dropped.dropped?.();
    } finally {
      dropped.done();
    }
  }

  // ---- retries and the marker ------------------------------------------------------------

  private due(field: Field): boolean {
    const n = this.failures[field];
    return n === 0 || (n < retryTiming.limit && Date.now() >= this.retryAt[field]);
  }

  private succeeded(field: Field): void {
    this.failures[field] = 0;
  }

  private failed(field: Field): void {
    const n = (this.failures[field] += 1);
    this.retryAt[field] = Date.now() + Math.min(retryTiming.longestMs, retryTiming.firstMs * 2 ** (n - 1));
  }

  private scheduleRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    // A refusal the room has come to agree with anyway counts no more. Only a try still ahead wakes
    // the sender: one whose time has come was looked at by the work just done (waking again for one
    // it found nothing to send for would spin).
    const differs = this.differences(this.ports.wanted());
    for (const f of FIELDS) if (!differs[f]) this.failures[f] = 0;
    const now = Date.now();
    const at = FIELDS.filter((f) => this.failures[f] > 0 && this.failures[f] < retryTiming.limit && this.retryAt[f] > now).map((f) => this.retryAt[f]);
    if (at.length === 0 || this.disposed) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.poke();
    }, Math.min(...at) - now);
  }

  /** Which fields the room was last told otherwise than the console says (or not known to be the same). */
  private differences(w: RoomState): Record<Field, boolean> {
    const t = this.told;
    return {
      program: t.program !== (w.program?.canonical ?? null),
      output: t.output !== w.live,
      highlight: t.highlight !== emphasisKey(w.highlight),
    };
  }

  /** Tells the console how the room differs from it: a refused request (still being sent, or given up), or a difference being put right. */
  private report(): void {
    const w = this.ports.wanted();
    const differs = this.differences(w);
    if (this.correcting && (this.feed !== 'open' || (this.view && roomAgrees(this.view, w)))) this.correcting = false;
    const refused = FIELDS.filter((f) => this.failures[f] > 0 && differs[f]);
    const lag: RoomLag | null = refused.some((f) => this.failures[f] >= retryTiming.limit)
      ? 'stopped'
      : refused.length > 0
        ? 'retrying'
        : this.correcting
          ? 'correcting'
          : null;
    if (lag !== this.lagShown) {
      this.lagShown = lag;
      this.ports.lag(lag);
    }
  }
}
