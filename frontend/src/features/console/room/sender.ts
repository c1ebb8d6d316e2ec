// What the audience sees is the console's to say: the Program verse, whether the output is live, and
// the emphasis on the verse. This sender alone brings the service, and so the room, to it. The roads
// (presses, detections, resets, the service coming back) change the console's state and tell the
// sender why, as one of the inputs below; the sender compares the state with what the service last
// confirmed and sends the difference. One request is out at a time and the newest state wins: what
// changes while a request is out is folded into the next one, so a held step sends the verse it has
// reached, and a press never waits behind more than the request in flight.
//
// The order keeps the room from showing what the console does not: what blanks goes first (the
// clear, output off), then the verse asked for, then what lights the room (the Program presented
// again, output on) once the Program is right, then the emphasis. A refused request is tried again
// with a back-off; until the service confirms, the console is told that the room lags behind.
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
  /** The service's answer; `current` is false once a later road changed the Program. */
  answered(result: OverrideResult, current: boolean): void;
  /** A later road took its place before it was sent. */
  dropped?(): void;
}

/** Roads that change the console's state and tell the sender why. */
export type RoomNote =
  /** Escape: no Program, blanked; the clear and output off are sent even when the service should hold that already. */
  | { road: 'clear' }
  /** The output switch: its request is sent whatever the service was last told. */
  | { road: 'switch' }
  /** The emphasis set or cleared by the operator. */
  | { road: 'emphasis' }
  /** The Program dropped with the session. */
  | { road: 'fullReset' }
  /** The service put a verse on air itself: an auto-live detection, a verse advance, a translation change. */
  | { road: 'autoLive' | 'advance' | 'translation'; shows: ScriptureVerse }
  /** The service came back (its stream socket said "ready"), maybe from a restart: what it holds is not known. */
  | { road: 'serviceBack' };

/** Every road that changes what the room shows. */
export type RoomRoad = AskRoad | RoomNote['road'] | 'resetSession';

export interface RoomPorts {
  /** What the console says the room should show, now. */
  wanted(): RoomState;
  session(): string | null;
  /** The service's screen endpoints unless a test gives its own. */
  endpoints?: RoomEndpoints;
  /** True while a refused request leaves the room behind the console. */
  lagging(behind: boolean): void;
  /** The switch turned on and the output refused it: the Program verse is presented again. */
  presentAgain(reference: string): void;
}

/** Retries of a refused request: the first after `firstMs`, doubling up to `longestMs`, at most `limit` tries. */
export const retryTiming = { firstMs: 500, longestMs: 10_000, limit: 8 };

const UNKNOWN: unique symbol = Symbol('unknown');
type Known<T> = T | typeof UNKNOWN;
type Field = 'program' | 'output' | 'highlight';
const FIELDS: Field[] = ['program', 'output', 'highlight'];

const emphasisKey = (ranges: HighlightRange[] | null) => (ranges && ranges.length > 0 ? JSON.stringify(ranges) : '');

interface Queued extends VerseAsk {
  epoch: number;
  done: () => void;
}

export class RoomSender {
  /** What the service was last told and confirmed (unknown: it may hold anything); what it holds when it starts, at first. */
  private told: { program: Known<string | null>; output: Known<boolean>; highlight: Known<string> } = { program: null, output: true, highlight: '' };
  private waiting: Queued | null = null;
  private flying: Queued | null = null;
  /** Grows with every road that changes the Program: an answer to an older ask no longer decides it. */
  private epoch = 0;
  /** Grows whenever the service may have forgotten what it was told: answers from before tell nothing. */
  private forgotten = 0;
  /** The service put this verse on air itself while a request was out. */
  private moved: string | undefined;
  private resets: Array<(answer: boolean | null) => void> = [];
  private failures: Record<Field, number> = { program: 0, output: 0, highlight: 0 };
  private retryAt: Record<Field, number> = { program: 0, output: 0, highlight: 0 };
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** Toasts the roads' requests owe: "Display cleared", "Failed to clear display", the switch's fallback. */
  private owed = { cleared: false, clearFailed: false, liveFallback: false };
  private last: RoomState | null = null;
  private idlers: Array<() => void> = [];
  private behind = false;
  private busy = false;
  private scheduled = false;
  private disposed = false;

  private readonly endpoints: RoomEndpoints;

  constructor(private readonly ports: RoomPorts) {
    this.endpoints = ports.endpoints ?? SERVICE_ENDPOINTS;
  }

  /** A verse asked for; settles once it has been answered or was dropped. */
  ask(ask: VerseAsk): Promise<void> {
    if (ask.key !== undefined && [this.waiting, this.flying].some((q) => q !== null && q.key === ask.key && q.epoch === this.epoch)) return Promise.resolve();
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
        this.epoch += 1;
        this.dropWaiting();
        this.told.program = UNKNOWN;
        this.told.output = UNKNOWN;
        this.owed.cleared = this.owed.clearFailed = true;
        break;
      case 'switch':
        this.told.output = UNKNOWN;
        if (this.ports.wanted().live) this.owed.liveFallback = true;
        else this.owed.clearFailed = true;
        break;
      case 'emphasis':
        this.told.highlight = UNKNOWN;
        break;
      case 'fullReset':
        this.epoch += 1;
        this.dropWaiting();
        break;
      case 'autoLive':
      case 'advance':
      case 'translation':
        this.epoch += 1;
        this.dropWaiting();
        if (this.busy) this.moved = note.shows.canonical;
        else if (note.road !== 'translation') this.shows(note.shows.canonical, true);
        // The same verse in another translation keeps its emphasis on the displays; another verse's is not known.
        else if (this.told.program !== note.shows.canonical) {
          this.told.program = note.shows.canonical;
          this.told.highlight = UNKNOWN;
        }
        // Not the operator's: what waits for a retry keeps waiting.
        this.poke();
        return;
      case 'serviceBack':
        this.forget();
        break;
    }
    this.tryNow();
  }

  /** The session's reset, sent in its turn; the service may hold nothing after it. Null without a session. */
  reset(): Promise<boolean | null> {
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
    this.poke();
  }

  /** Settles once nothing is left to send now (a refused request may still wait for its retry). */
  idle(): Promise<void> {
    return new Promise((settled) => {
      this.idlers.push(settled);
      this.poke();
      if (!this.busy && !this.scheduled) this.settleIdlers();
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
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.dropWaiting();
    this.resets.splice(0).forEach((answer) => answer(null));
    this.settleIdlers();
  }

  // ---- sending ---------------------------------------------------------------------------

  private poke(): void {
    if (this.busy || this.scheduled || this.disposed) return;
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
    if (this.busy || this.disposed) return;
    this.busy = true;
    try {
      for (let job = this.next(); job && !this.disposed; job = this.next()) {
        this.moved = undefined;
        const touchesProgram = await job();
        this.settleMoved(touchesProgram);
        this.report();
      }
    } finally {
      this.busy = false;
    }
    this.report();
    this.scheduleRetry();
    this.settleIdlers();
  }

  private settleIdlers(): void {
    this.idlers.splice(0).forEach((settled) => settled());
  }

  /** The next request, in the order that keeps the room from showing what the console does not; true when it may change the Program. */
  private next(): (() => Promise<boolean>) | null {
    const session = this.ports.session();
    if (this.resets.length > 0) return () => this.sendReset(session);
    if (!session) {
      if (!this.waiting) return null;
      return () => this.sendAsk(null);
    }
    const w = this.ports.wanted();
    const program = w.program?.canonical ?? null;
    const t = this.told;
    // A verse asked for after the Program went takes its place anyway.
    if (program === null && t.program !== null && !this.waiting && this.due('program')) return () => this.sendClear(session);
    if (!w.live && t.output !== false && this.due('output')) return () => this.sendOutput(session, false);
    if (this.waiting) return () => this.sendAsk(session);
    if (w.program && t.program !== program && (w.live || t.output === false) && this.due('program')) {
      const verse = w.program;
      return () => this.restore(session, verse);
    }
    if (w.live && t.output !== true && t.program === program && this.due('output')) return () => this.sendOutput(session, true);
    const highlight = emphasisKey(w.highlight);
    if (t.program === program && t.highlight !== highlight && this.due('highlight')) {
      const ranges = w.highlight ?? [];
      return () => this.sendHighlight(session, ranges, highlight);
    }
    return null;
  }

  private async sendAsk(session: string | null): Promise<boolean> {
    const ask = this.waiting!;
    this.waiting = null;
    this.flying = ask;
    const forgotten = this.forgotten;
    const result: OverrideResult = session ? await this.endpoints.override(session, ask.reference, ask.override) : { ok: false, status: null, detail: null };
    this.flying = null;
    if (session && this.forgotten !== forgotten) this.crossed('program');
    else if (session) {
      if (result.ok && result.verses.length > 0) this.shows(result.verses[0].canonical, true);
      // Taken without a verse, or no answer: it may have changed anything. Refused: it changed nothing.
      else if (result.ok || result.status === null) this.told.program = UNKNOWN;
    }
    try {
      if (!this.disposed) ask.answered(result, ask.epoch === this.epoch);
    } finally {
      ask.done();
    }
    return true;
  }

  private async sendClear(session: string): Promise<boolean> {
    const forgotten = this.forgotten;
    const ok = await this.endpoints.clear(session);
    if (ok) {
      if (this.forgotten === forgotten) this.shows(null);
      else this.crossed('program');
      this.succeeded('program');
      if (this.owed.cleared) toast.success('Display cleared');
    } else {
      this.told.program = UNKNOWN;
      this.failed('program');
      if (this.owed.clearFailed) reportBugToast('Failed to clear display');
    }
    this.owed.cleared = this.owed.clearFailed = false;
    return true;
  }

  /** The output switch; refused, off falls back to the clear, on to presenting the Program verse again. */
  private async sendOutput(session: string, on: boolean): Promise<boolean> {
    const forgotten = this.forgotten;
    if (await this.endpoints.output(session, on)) {
      if (this.forgotten === forgotten) this.told.output = on;
      else this.crossed('output');
      this.succeeded('output');
      if (on) this.owed.liveFallback = false;
      else this.owed.clearFailed = false;
      return false;
    }
    this.told.output = UNKNOWN;
    if (on) {
      // Before the failure is counted: the verse asked for again is an ask like any other.
      // A verse asked for since takes its place anyway.
      const program = this.ports.wanted().program;
      if (this.owed.liveFallback && program && !this.waiting) this.ports.presentAgain(program.reference);
      this.owed.liveFallback = false;
    }
    this.failed('output');
    if (!on) {
      // The switch's press always falls back to the clear; a retry only while the service may hold a verse.
      if (this.told.program === null && !this.owed.clearFailed) return false;
      if (await this.endpoints.clear(session)) {
        if (this.forgotten === forgotten) this.shows(null);
        else this.crossed('program');
      } else {
        this.told.program = UNKNOWN;
        if (this.owed.clearFailed) reportBugToast('Failed to clear display');
      }
      this.owed.clearFailed = false;
      return true;
    }
    return false;
  }

  /** The Program verse presented again to a service that may not hold it (after a reset, a restart, a fallback clear). */
  private async restore(session: string, verse: ScriptureVerse): Promise<boolean> {
    const forgotten = this.forgotten;
    const result = await this.endpoints.override(session, verse.reference, false);
    const first = result.ok ? result.verses[0] : undefined;
    if (this.forgotten !== forgotten) this.crossed('program');
    else if (first) this.shows(first.canonical, true);
    else if (result.ok || result.status === null) this.told.program = UNKNOWN;
    if (first?.canonical === verse.canonical) this.succeeded('program');
    else this.failed('program');
    return true;
  }

  private async sendHighlight(session: string, ranges: HighlightRange[], key: string): Promise<boolean> {
    const forgotten = this.forgotten;
    if (await this.endpoints.highlight(session, ranges)) {
      if (this.forgotten === forgotten) this.told.highlight = key;
      else this.crossed('highlight');
      this.succeeded('highlight');
    } else {
      this.told.highlight = UNKNOWN;
      this.failed('highlight');
    }
    return false;
  }

  private async sendReset(session: string | null): Promise<boolean> {
    const answers = this.resets.splice(0);
    const ok = session ? await this.endpoints.reset(session) : null;
    // The session's detection state starts over: the service holds no Program (not known when the reset
    // failed); its output switch stays.
    this.forgotten += 1;
    this.told.program = ok === false ? UNKNOWN : null;
    this.told.highlight = '';
    answers.forEach((answer) => answer(ok));
    return true;
  }

  // ---- what the service holds ------------------------------------------------------------

  /**
   * The service put this Program on air (null: cleared it). A new Program has no emphasis, nor has a
   * verse sent again (`resent`): the displays drop the emphasis with every verse they are sent.
   */
  private shows(canonical: string | null, resent = false): void {
    if (resent || this.told.program !== canonical) this.told.highlight = '';
    this.told.program = canonical;
  }

  /** After a request: a verse the service put on air meanwhile decides, unless the request may have come after it. */
  private settleMoved(touchesProgram: boolean): void {
    const moved = this.moved;
    this.moved = undefined;
    if (moved === undefined) return;
    if (touchesProgram) this.told.program = UNKNOWN;
    else {
      this.shows(moved);
      this.told.highlight = UNKNOWN;
    }
  }

  /**
   * A request that was out when the service lost what it was told: it may have reached the service
   * after that, so what it changed is not known.
   */
  private crossed(field: Field): void {
    if (field === 'program') {
      this.told.program = UNKNOWN;
      this.told.highlight = UNKNOWN;
    } else this.told[field] = UNKNOWN;
  }

  /**
   * The service may have lost what it was told (a restart), or not (a link that came back): what it
   * holds is not known, so the Program (or the clear, for displays that kept a verse) and the switch
   * go again. The emphasis goes again with the Program.
   */
  private forget(): void {
    this.forgotten += 1;
    this.told = { program: UNKNOWN, output: UNKNOWN, highlight: '' };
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

  // ---- retries and the lag -------------------------------------------------------------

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
    const at = FIELDS.filter((f) => this.failures[f] > 0 && this.failures[f] < retryTiming.limit).map((f) => this.retryAt[f]);
    if (at.length === 0 || this.disposed) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.poke();
    }, Math.max(0, Math.min(...at) - Date.now()));
  }

  /** The room lags while a field whose request was refused still differs from what the console says. */
  private report(): void {
    const w = this.ports.wanted();
    const program = w.program?.canonical ?? null;
    const t = this.told;
    const differs: Record<Field, boolean> = {
      program: t.program !== program,
      output: t.output !== w.live,
      highlight: t.highlight !== emphasisKey(w.highlight),
    };
    const behind = FIELDS.some((f) => this.failures[f] > 0 && differs[f]);
    if (behind !== this.behind) {
      this.behind = behind;
      this.ports.lagging(behind);
    }
  }
}
