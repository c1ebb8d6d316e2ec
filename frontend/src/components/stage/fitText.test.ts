import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { elementFontPx } from '@/lib/theme/geometry';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { anyFiniteNumber } from '@/test/socketFrames';
import { ENGINE_MAX_FONT_PX } from '@/test/stageLayout';
import { withinMs } from '@/test/withinMs';
import { guessFitStart, rememberFit, searchFitSize, stepsAsWritten, type FitMemory, type FitMode, type FitTrial, type WordWidths } from './fitText';

/** Lays a text out the way a paragraph wraps: greedy lines, widths and heights in 1/64 pixels. */
interface Layout {
  /** Advance of each word at 1 px, and of a space. */
  words: number[];
  space: number;
  lineHeight: number;
  boxWidth: number;
  /** A fixed box height, or a box that grows with its text up to this height. */
  boxHeight: number;
  grows: boolean;
  /** Words wider than the box break (the paragraph's overflow-wrap) or overflow it. */
  breakWords: boolean;
}

const snap = (px: number) => Math.round(px * 64) / 64;

function layOut(l: Layout, size: number): FitTrial {
  const space = snap(l.space * size);
  let lines = 1;
  let line = 0;
  let widest = 0;
  for (const w of l.words) {
    let width = snap(w * size);
    if (l.breakWords && width > l.boxWidth) {
      if (line > 0) lines++;
      lines += Math.ceil(width / l.boxWidth) - 1;
      width -= (Math.ceil(width / l.boxWidth) - 1) * l.boxWidth;
      line = width;
    } else if (line > 0 && line + space + width > l.boxWidth) {
      lines++;
      line = width;
    } else {
      line += (line > 0 ? space : 0) + width;
    }
    widest = Math.max(widest, line);
  }
  const textHeight = Math.round(lines * snap(l.lineHeight * size));
  const textWidth = Math.max(l.boxWidth, Math.ceil(widest));
  const boxHeight = l.grows ? Math.min(textHeight, l.boxHeight) : l.boxHeight;
  return { textWidth, textHeight, boxWidth: l.boxWidth, boxHeight, boxRoom: l.grows ? l.boxHeight : undefined, lineHeight: snap(l.lineHeight * size), fits: textHeight <= boxHeight && textWidth <= l.boxWidth };
}

/** A small seeded generator, so a failing case can be found again. */
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s ^ (s >>> 15), 0x2c1b3c6d) + 0x9e3779b9) >>> 0;
    return s / 2 ** 32;
  };
}

/** Runs both searches on one trial function and counts the trials each makes. */
function compare(trial: (size: number) => FitTrial, min: number, max: number, mode: FitMode = 'shrink', first = max) {
  let stepTrials = 0;
  let fastTrials = 0;
  let last: [number, FitTrial] | null = null;
  const expected = mode === 'fixed' ? max : stepsAsWritten((s) => (stepTrials++, trial(s).fits), min, max);
  const got = searchFitSize((s) => (fastTrials++, (last = [s, trial(s)])[1]), min, max, mode, first);
  return { expected, got, stepTrials, fastTrials, last };
}

/** A box where text fits at or below `limit` pixels, with a height that goes with the size. */
const threshold = (limit: number, closed = true) => (s: number): FitTrial => ({
  fits: closed ? s <= limit : s < limit,
  textWidth: 100,
  textHeight: s * s,
  boxWidth: 100,
  boxHeight: limit * limit,
});

describe('searchFitSize', () => {
  it.each([
    ['fits at the maximum: keeps it after one trial', 1000, 32, 96, 96],
    ['shrinks to the largest whole size that fits', 57.3, 32, 96, 57],
    ['fits exactly at a whole size', 40, 32, 96, 40],
    ['nothing fits: the minimum, clipped', 10, 32, 96, 32],
    ['fractional minimum is kept', 5, 36.75, 98, 36.75],
    ['minimum equals maximum', 10, 50, 50, 50],
  ])('%s', (_n, limit, min, max, expected) => {
    const r = compare(threshold(limit), min, max);
    expect(r.got).toBe(expected);
    expect(r.expected).toBe(expected);
    if (limit >= max) expect(r.fastTrials).toBe(1);
  });

  it('"fixed" always gives the maximum without a trial', () => {
    expect(compare(threshold(10), 32, 96, 'fixed')).toMatchObject({ expected: 96, got: 96, stepTrials: 0, fastTrials: 0 });
  });

  it('gives the same size as the steps for many texts and boxes, in far fewer layouts', () => {
    const rand = random(26);
    let shrunk = 0;
    let stepLayouts = 0;
    let fastLayouts = 0;
    let guidedLayouts = 0;
    let measuredLayouts = 0;
    for (let box = 0; box < 300; box++) {
      const base = {
        space: 0.22 + rand() * 0.1,
        lineHeight: [1, 1.2, 1.4, 1.65][Math.floor(rand() * 4)],
        boxWidth: Math.round(200 + rand() * 1600),
        boxHeight: Math.round(60 + rand() * 900),
        grows: rand() < 0.4,
        breakWords: rand() < 0.8,
      };
      const max = [96, 72, 120, 57.6, 40][Math.floor(rand() * 5)];
      const min = rand() < 0.5 ? 0.375 * max : Math.min(32, max);
      // Texts one after another in the same box, each laid out first where the last one suggests.
      let memory: FitMemory | null = null;
      let measuredMemory: FitMemory | null = null;
      for (let n = 0; n < 10; n++) {
        const count = 1 + Math.floor(rand() ** 2 * 140);
        const words = Array.from({ length: count }, () => 0.25 + rand() * (rand() < 0.02 ? 12 : 3));
        const layout: Layout = { words, ...base };
        const chars = Math.round(words.reduce((a, w) => a + w + base.space, 0) * 2);
        const trial = (s: number) => layOut(layout, s);
        const plain = compare(trial, min, max);
        const guided = compare(trial, min, max, 'shrink', guessFitStart(memory, chars, min, max));
        // The words measured apart from the layout, as the page measures them (their sum unrounded),
        // and measured wrongly (a canvas in another font): the same size either way.
        const measuredWords = { words, space: base.space };
        const withWords = (w: WordWidths) => (s: number) => ({ ...trial(s), words: w });
        const measured = compare(withWords(measuredWords), min, max, 'shrink', guessFitStart(measuredMemory, chars, min, max, measuredWords));
        const skewed = { words: words.map((w) => w * (0.85 + rand() * 0.3)), space: base.space * (0.5 + rand()) };
        const misled = compare(withWords(skewed), min, max, 'shrink', guessFitStart(measuredMemory, chars, min, max, skewed));
        const where = `box ${box} text ${n}: ${JSON.stringify({ min, max, ...base, words: count })}`;
        expect(plain.got, where).toBe(plain.expected);
        expect(guided.got, where).toBe(plain.expected);
        expect(measured.got, where).toBe(plain.expected);
        expect(misled.got, where).toBe(plain.expected);
        if (guided.last) memory = rememberFit(guided.last[0], guided.last[1], chars) ?? memory;
        if (measured.last) measuredMemory = rememberFit(measured.last[0], measured.last[1], chars) ?? measuredMemory;
        if (plain.expected < max) {
          shrunk++;
          // The first trial is the layout the new text needs anyway.
          stepLayouts += plain.stepTrials;
          fastLayouts += plain.fastTrials - 1;
          guidedLayouts += guided.fastTrials - 1;
          measuredLayouts += measured.fastTrials - 1;
        }
      }
    }
    expect(shrunk).toBeGreaterThan(1000);
    // Layouts of the verse beyond its first, per text that shrinks.
    expect(stepLayouts / shrunk).toBeGreaterThan(8);
    expect(fastLayouts / shrunk).toBeLessThan(3);
    expect(guidedLayouts / shrunk).toBeLessThan(fastLayouts / shrunk);
    // With the words measured the first layout is mostly one above the answer, and one more ends
    // the search (texts that shrink to the minimum still bisect).
    expect(measuredLayouts / shrunk).toBeLessThan(1.45);
    expect(measuredLayouts / shrunk).toBeLessThan(guidedLayouts / shrunk);
  });

  it('gives the same size for any threshold, open or closed, even when the heights mislead', () => {
    const rand = random(3106);
    for (let i = 0; i < 20000; i++) {
      const max = [96, 72, 57.6, 33, 120][i % 5];
      const min = i % 3 === 0 ? 0.375 * max : Math.min(32, max);
      // Thresholds on whole sizes, on the bisection's half steps and anywhere, below the minimum too.
      const pick = rand();
      const t = pick < 0.3 ? Math.floor(rand() * max) : pick < 0.5 ? min + ((max - min) * Math.floor(rand() * 129)) / 128 : rand() * (max + 4);
      const closed = rand() < 0.5;
      const noise = rand() < 0.3 ? () => 0.3 + rand() * 3 : () => 1;
      const trial = (s: number): FitTrial => ({ ...threshold(t, closed)(s), textHeight: s * s * noise() });
      // Laid out first anywhere, below the minimum and above the maximum too.
      const first = min - 4 + rand() * (max - min + 8);
      const r = compare(trial, min, max, 'shrink', rand() < 0.3 ? max : first);
      expect(r.got, JSON.stringify({ t, closed, min, max, first })).toBe(r.expected);
    }
  });
});

describe('the fit under any sizes a theme gives', () => {
  /** Sizes as the verse stage takes them from a theme's numbers, any finite ones. */
  const limits = fc
    .record({ fontScale: anyFiniteNumber, fontPx: anyFiniteNumber, scale: anyFiniteNumber, legacy: fc.boolean() })
    .map(({ fontScale, fontPx, scale, legacy }) => {
      const max = elementFontPx({ font_scale: fontScale, elements: { verse: { font_px: fontPx, scale } } }, 'verse');
      return { max, min: legacy ? 0.375 * max : Math.min(32, max) };
    });
  const layout = fc.record({
    words: fc.array(fc.double({ min: 0.2, max: 4, noNaN: true }), { minLength: 1, maxLength: 120 }),
    space: fc.double({ min: 0.2, max: 0.35, noNaN: true }),
    lineHeight: fc.oneof(fc.constantFrom(1, 1.4), fc.double({ min: 1e-6, max: 1e6, noNaN: true })),
    boxWidth: fc.integer({ min: 60, max: 1920 }),
    boxHeight: fc.integer({ min: 60, max: 1080 }),
    grows: fc.boolean(),
    breakWords: fc.boolean(),
  });

  it('finds the size the steps give, in layouts bounded by the engine\'s largest size, and guesses at once', () => {
    fc.assert(
      fc.property(limits, layout, fc.integer({ min: 1, max: 600 }), ({ min, max }, l, chars) => {
        // Laid out as the engine lays it out: no larger than its largest size.
        const trial = (s: number): FitTrial => ({ ...layOut(l, Math.min(s, ENGINE_MAX_FONT_PX)), drawnSize: Math.min(s, ENGINE_MAX_FONT_PX) });
        const memory = rememberFit(57, layOut(l, 57), chars);
        const first = withinMs(1000, () => guessFitStart(memory, chars, min, max, { words: l.words, space: l.space }));
        expect(Number.isFinite(withinMs(1000, () => guessFitStart(memory, chars, min, max)))).toBe(true);
        const r = withinMs(1000, () => compare(trial, min, max, 'shrink', first));
        expect(r.got).toBe(r.expected);
        // The first layout, the guesses, and halving up to the engine's largest size at most.
        expect(r.fastTrials).toBeLessThanOrEqual(1 + 6 + Math.ceil(Math.log2(ENGINE_MAX_FONT_PX)) + 4);
      }),
      { ...propertyRuns(300), endOnFailure: true },
    );
  }, propertyTimeout);
});
