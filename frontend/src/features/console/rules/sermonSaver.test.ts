import { describe, expect, it } from 'vitest';
import type { SaveAnswer } from '../api';
import type { AutoSaveSnapshot } from './sermon';
import { MAX_SAVE_BACKOFF_MS, SermonSaver } from './sermonSaver';

/** A saver over a fake clock and a fake service; the sermon grows by one word per tick. */
function rig(answers: (number | 'offline')[], { lagging = false } = {}) {
  let t = 0;
  let words = 0;
  let saved: string | null = null;
  let substantialReads = 0;
  const sent: { at: number; signature: string; mode: string }[] = [];
  const pending: (() => void)[] = [];
  const snapshot = (): AutoSaveSnapshot => {
    const signature = `${words}|5`;
    return {
      sermonId: 'S:1',
      signature,
      hasContent: true,
      dirty: saved !== signature,
      // A pass over the whole transcript in the console: counted.
      get substantial() {
        substantialReads += 1;
        return true;
      },
      payload: {} as AutoSaveSnapshot['payload'],
    };
  };
  const saver = new SermonSaver({
    snapshot,
    now: () => t,
    post: (snap, mode) => {
      sent.push({ at: t, signature: snap.signature, mode });
      const a = answers.shift() ?? 200;
      const answer: SaveAnswer = a === 'offline' ? { ok: false, status: null } : a < 300 ? { ok: true } : { ok: false, status: a };
      return new Promise((resolve) => pending.push(() => resolve(answer)));
    },
    // The page's own record of the saved signature follows a render later when lagging.
    onSaved: (snap) => {
      if (!lagging) saved = snap.signature;
    },
  });
  const settle = async () => {
    while (pending.length) pending.shift()!();
    await new Promise((r) => setTimeout(r, 0));
  };
  /** Runs the periodic timer every 5 s for `ms`, answering each request at once. */
  const run = async (ms: number) => {
    for (let end = t + ms; t < end; t += 5000) {
      words += 1;
      saver.tick();
      await settle();
    }
  };
  /** Runs the periodic timer for `ms` while the sermon does not change. */
  const idle = async (ms: number) => {
    for (let end = t + ms; t < end; t += 5000) {
      saver.tick();
      await settle();
    }
  };
  return { saver, sent, run, idle, settle, pending, grow: () => (words += 1), isSaved: () => saved === snapshot().signature, times: () => sent.map((s) => s.at), substantialReads: () => substantialReads };
}

describe('periodic sermon saves', () => {
  it.each([
    ['every 2xx: one save per period', [], [0, 30000, 60000, 90000]],
    ['5xx backs off 30, 60, 120 s, then a 2xx brings the period back', [500, 500, 500], [0, 30000, 90000, 210000]],
    ['offline backs off like a 5xx', ['offline', 'offline'], [0, 30000, 90000]],
    ['a 4xx that repeats stops the periodic saves', [422, 422], [0, 30000]],
    ['a 4xx followed by a 5xx keeps trying', [422, 503], [0, 30000, 90000]],
  ] as const)('%s', async (_n, answers, times) => {
    const r = rig([...answers]);
    await r.run(times.at(-1)! + 5000);
    expect(r.times()).toEqual(times);
    // Whether the sermon is worth saving is asked only when a save is due, not on every tick.
    expect(r.substantialReads()).toBe(times.length);
  });

  it('the backoff stops growing at its ceiling', async () => {
    const r = rig(Array(12).fill(500));
    await r.run(40 * 60000);
    const gaps = r.times().slice(1).map((at, i) => at - r.times()[i]);
    expect(Math.max(...gaps)).toBe(MAX_SAVE_BACKOFF_MS);
  });

  it('keeps one request in flight, and a clean sermon sends nothing', async () => {
    const r = rig([]);
    r.grow();
    r.saver.tick();
    r.grow();
    for (let i = 0; i < 10; i++) r.saver.tick();
    expect(r.sent).toHaveLength(1);
    await r.settle();
    expect(r.isSaved()).toBe(false); // the answer was for the older content
    const s = rig([]);
    s.grow();
    s.saver.tick();
    await s.settle();
    expect(s.isSaved()).toBe(true);
    await s.run(0);
    for (let i = 0; i < 3; i++) s.saver.tick();
    expect(s.sent).toHaveLength(1);
  });
});

describe('the save on the way out', () => {
  it('waits for the periodic save in flight, then saves what is newer, ignoring the backoff and a paused 4xx', async () => {
    const r = rig([422, 422, 500]);
    await r.run(35000); // two refusals: paused
    expect(r.saver.paused).toBe(true);
    r.grow();
    const out = r.saver.flush();
    await r.settle();
    expect(await out).toBe(false);
    expect(r.sent.at(-1)!.mode).toBe('leave');

    const q = rig([]);
    q.grow();
    q.saver.tick();
    q.grow();
    const flushed = q.saver.flush();
    expect(q.sent).toHaveLength(1);
    await q.settle();
    await q.settle();
    expect(await flushed).toBe(true);
    expect(q.sent.map((s) => [s.signature, s.mode])).toEqual([
      ['1|5', 'periodic'],
      ['2|5', 'leave'],
    ]);
    expect(q.isSaved()).toBe(true);
  });

  it('a saved sermon sends nothing more', async () => {
    const r = rig([]);
    r.grow();
    const first = r.saver.flush();
    await r.settle();
    expect(await first).toBe(true);
    expect(await r.saver.flush()).toBe(true);
    expect(r.sent).toHaveLength(1);
  });
});

describe('saves that must not repeat or replace each other', () => {
  it('a leave during a periodic save sends the same content once, though the page has not drawn the saved state yet', async () => {
    const r = rig([], { lagging: true });
    r.grow();
    r.saver.tick();
    const out = r.saver.flush();
    await r.settle();
    expect(await out).toBe(true);
    expect(r.sent.map((s) => s.mode)).toEqual(['periodic']);
  });

  it('a save from the save dialog waits for the periodic save in flight, and no auto-save replaces it afterwards', async () => {
    const r = rig([], { lagging: true });
    r.grow();
    r.saver.tick();
    const dialogSent: string[] = [];
    const byHand = r.saver.saveByHand({ sermonId: 'S:1', signature: '1|5' }, async () => (dialogSent.push('dialog'), { ok: true }), (a) => a.ok);
    expect(dialogSent).toEqual([]);
    await r.settle();
    expect(dialogSent).toEqual(['dialog']);
    await byHand;
    await r.idle(60000); // the page keeps ticking before it draws the saved state
    expect(r.sent.map((s) => s.mode)).toEqual(['periodic']);
    expect(await r.saver.flush()).toBe(true);
    expect(r.sent).toHaveLength(1);
  });
});
