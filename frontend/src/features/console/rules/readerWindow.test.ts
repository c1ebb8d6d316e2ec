import { describe, expect, it } from 'vitest';
import { chapterKey } from './bible';
import {
  EMPTY_READER_WINDOW,
  appendChapter,
  edgeFailed,
  edgeLoaded,
  prependChapter,
  startEdge,
  startTarget,
  targetFailed,
  targetLoaded,
  type LoadedChapter,
  type ReaderWindow,
} from './readerWindow';

const ref = (code: string, chapter: number) => ({ code, name: code, chapter });
const ch = (code: string, n: number): LoadedChapter => ({ ...ref(code, n), verses: [] });

describe('reader window', () => {
  it('keeps 12 chapters, dropping from the far end', () => {
    const twelve = Array.from({ length: 12 }, (_, i) => ch('PSA', i + 1));
    const down = appendChapter(twelve, ch('PSA', 13));
    expect(down.chapters.map((c) => c.chapter)).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    expect(down.dropped.map((c) => c.chapter)).toEqual([1]);
    const up = prependChapter(down.chapters, ch('PSA', 1));
    expect(up.chapters.map((c) => c.chapter)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect(up.dropped.map((c) => c.chapter)).toEqual([13]);
  });

  /** Genesis 4 shown, Genesis 5 loading at the lower edge. */
  function withEdgeLoading() {
    let w = startTarget(EMPTY_READER_WINDOW, ref('GEN', 4));
    w = targetLoaded(w, w.generation, ch('GEN', 4))!;
    const started = startEdge(w, 1, ref('GEN', 5))!;
    return { w: started.window, load: started.load };
  }
  const keys = (w: ReaderWindow) => [...w.keys].sort();

  it.each([
    [
      'an edge load whose window a new target replaced is dropped, and its chapter can be loaded again later',
      () => {
        const { w, load } = withEdgeLoading();
        let next = startTarget(w, ref('GEN', 6));
        expect(edgeLoaded(next, load, ch('GEN', 5))).toBeNull();
        next = targetLoaded(next, next.generation, ch('GEN', 6))!;
        return startEdge(next, -1, ref('GEN', 5))?.window;
      },
      ['GEN:5', 'GEN:6'],
    ],
    [
      'no edge load starts while a target loads, so none is left marked when the target comes',
      () => {
        let w = withEdgeLoading().w;
        w = edgeLoaded(w, w.edge!, ch('GEN', 5))!.window;
        const target = startTarget(w, ref('EXO', 2));
        expect(startEdge(target, 1, ref('GEN', 6))).toBeNull();
        return targetLoaded(target, target.generation, ch('EXO', 2))!;
      },
      ['EXO:2'],
    ],
    [
      'a failed edge load can be asked for again',
      () => {
        const { w, load } = withEdgeLoading();
        return startEdge(edgeFailed(w, load), 1, ref('GEN', 5))?.window;
      },
      ['GEN:4', 'GEN:5'],
    ],
    [
      "an old edge load failing does not unmark the new target's chapter",
      () => {
        const { w, load } = withEdgeLoading();
        const target = startTarget(w, ref('GEN', 5));
        return edgeFailed(target, load);
      },
      ['GEN:5'],
    ],
    [
      'an answer to an older target is not taken; a failed newest target empties the window',
      () => {
        const { w } = withEdgeLoading();
        const first = startTarget(w, ref('EXO', 1));
        const second = startTarget(first, ref('EXO', 2));
        expect(targetLoaded(second, first.generation, ch('EXO', 1))).toBeNull();
        const failed = targetFailed(second, second.generation)!;
        expect(failed.chapters).toEqual([]);
        return failed;
      },
      [],
    ],
  ])('%s', (_n, run, expected) => {
    const w = run();
    expect(w && keys(w)).toEqual(expected);
  });

  it('one edge load at a time; a chapter loaded or loading is not asked for again; trimmed chapters are unmarked', () => {
    let w: ReaderWindow = startTarget(EMPTY_READER_WINDOW, ref('PSA', 1));
    w = targetLoaded(w, w.generation, ch('PSA', 1))!;
    for (let n = 2; n <= 13; n++) {
      const started = startEdge(w, 1, ref('PSA', n))!;
      expect(startEdge(started.window, 1, ref('PSA', n + 1))).toBeNull();
      w = edgeLoaded(started.window, started.load, ch('PSA', n))!.window;
    }
    expect(w.chapters).toHaveLength(12);
    expect(w.keys.has(chapterKey('PSA', 1))).toBe(false);
    expect(startEdge(w, 1, ref('PSA', 13))).toBeNull();
  });
});
