// When the console saves the sermon on its own: periodically while it has unsaved changes, and once
// more on every way out (a leave, the program closing). Only a 2xx answer counts as saved; failures
// back off, and a refusal (4xx) that repeats stops the periodic saves until the next leave.
import type { SaveAnswer } from '../api';
import type { AutoSaveSnapshot } from './sermon';

export const PERIODIC_SAVE_MS = 30000;
export const MAX_SAVE_BACKOFF_MS = 5 * 60000;
/** Consecutive 4xx answers after which periodic saves stop trying the refused sermon. */
export const REFUSALS_BEFORE_PAUSE = 2;

export interface SermonSaverDeps {
  /** The current auto-save snapshot. */
  snapshot: () => AutoSaveSnapshot;
  post: (snap: AutoSaveSnapshot, mode: 'leave' | 'periodic') => Promise<SaveAnswer>;
  /** A 2xx answer for this snapshot. */
  onSaved: (snap: AutoSaveSnapshot) => void;
  now?: () => number;
}

export const wantsSave = (snap: AutoSaveSnapshot) => snap.dirty && snap.substantial;

export class SermonSaver {
  private inFlight: Promise<SaveAnswer> | null = null;
  /** A save from the save dialog, while it runs. */
  private byHand: Promise<unknown> | null = null;
  private lastAttemptAt = Number.NEGATIVE_INFINITY;
  private failures = 0;
  private refusals = 0;
  private notBefore = 0;
  /** The last content the service answered 2xx for, known at once (the page's state follows a render later). */
  private saved: { id: string; signature: string } | null = null;

  constructor(private readonly deps: SermonSaverDeps) {}

  private now() {
    return (this.deps.now ?? Date.now)();
  }

  /** True while periodic saves wait for a leave after the service refused the sermon repeatedly. */
  get paused(): boolean {
    return this.refusals >= REFUSALS_BEFORE_PAUSE;
  }

  private send(snap: AutoSaveSnapshot, mode: 'leave' | 'periodic'): Promise<SaveAnswer> {
    this.lastAttemptAt = this.now();
    const request = this.deps.post(snap, mode).then((answer) => {
      if (answer.ok) {
        this.saved = { id: snap.sermonId, signature: snap.signature };
        this.failures = 0;
        this.refusals = 0;
        this.notBefore = 0;
        this.deps.onSaved(snap);
      } else {
        this.failures += 1;
        this.refusals = answer.status !== null && answer.status >= 400 && answer.status < 500 ? this.refusals + 1 : 0;
        this.notBefore = this.now() + Math.min(PERIODIC_SAVE_MS * 2 ** (this.failures - 1), MAX_SAVE_BACKOFF_MS);
      }
      return answer;
    });
    this.inFlight = request;
    void request.finally(() => {
      if (this.inFlight === request) this.inFlight = null;
    });
    return request;
  }

  /** True when the service has answered 2xx for exactly this content of this sermon. */
  holds(snap: AutoSaveSnapshot): boolean {
    return this.saved !== null && this.saved.id === snap.sermonId && this.saved.signature === snap.signature;
  }

  /** True when the service has answered 2xx for some content of this sermon. */
  hasSaved(sermonId: string): boolean {
    return this.saved?.id === sermonId;
  }

  /**
   * A save from the save dialog: it waits for an auto-save in flight, no auto-save goes while it
   * runs, and none replaces what it stored (the operator's title and preacher).
   */
  async saveByHand<T>(content: { sermonId: string; signature: string }, send: () => Promise<T>, saved: (answer: T) => boolean): Promise<T> {
    const run = (async () => {
      if (this.inFlight) await this.inFlight;
      const answer = await send();
      if (saved(answer)) this.saved = { id: content.sermonId, signature: content.signature };
      return answer;
    })();
    this.byHand = run;
    try {
      return await run;
    } finally {
      if (this.byHand === run) this.byHand = null;
    }
  }

  /**
   * Called on a timer: saves when due, one request at a time. Whether the sermon is worth saving
   * is asked last: it costs a pass over the whole transcript, so only once a save is due.
   */
  tick(): void {
    const now = this.now();
    if (this.inFlight || this.byHand || this.paused) return;
    if (now - this.lastAttemptAt < PERIODIC_SAVE_MS || now < this.notBefore) return;
    const snap = this.deps.snapshot();
    if (this.holds(snap) || !wantsSave(snap)) return;
    void this.send(snap, 'periodic');
  }

  /**
   * The save on the way out: waits for a request in flight, then saves what is still unsaved,
   * whatever the backoff. True when the sermon's current content is saved (or needs no save).
   */
  async flush(): Promise<boolean> {
    if (this.byHand) await this.byHand.catch(() => undefined);
    if (this.inFlight) await this.inFlight;
    // What was just answered is known here before the page has drawn it: it is not sent again.
    const snap = this.deps.snapshot();
    if (this.holds(snap)) return true;
    if (!wantsSave(snap)) return !snap.dirty;
    const answer = await this.send(snap, 'leave');
    if (answer.ok) this.refusals = 0;
    return answer.ok;
  }

  /** A new sermon, or one saved by hand: the next save starts afresh. */
  reset(): void {
    this.failures = 0;
    this.refusals = 0;
    this.notBefore = 0;
    this.lastAttemptAt = Number.NEGATIVE_INFINITY;
  }
}
