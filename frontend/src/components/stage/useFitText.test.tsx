import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VerseStage } from './VerseStage';

// A page of stages, laid out by rule: the body's text is `lines` lines of 1.4 times its font
// size high, in a box 900 high; the count of laid-out measures taken is kept.
let linesAtSize = (_size: number) => 4;
let reads = 0;
const observers: { callback: ResizeObserverCallback; observer: ResizeObserver }[] = [];

beforeEach(() => {
  reads = 0;
  observers.length = 0;
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
    reads++;
    const size = parseFloat(this.style.fontSize) || 0;
    return this.hasAttribute('data-verse-body') ? Math.ceil(linesAtSize(size) * size * 1.4) : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.getAttribute('data-element') === 'verse' ? 900 : 0;
  });
  // Observers report when the test says the page has been laid out.
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(private callback: ResizeObserverCallback) {}
      observe() {
        observers.push({ callback: this.callback, observer: this as unknown as ResizeObserver });
      }
      disconnect() {
        const i = observers.findIndex((o) => o.observer === (this as unknown as ResizeObserver));
        if (i >= 0) observers.splice(i, 1);
      }
      unobserve() {}
    },
  );
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const laidOut = () => act(() => [...observers].forEach((o) => o.callback([], o.observer)));
const bodySize = (c: HTMLElement) => c.querySelector<HTMLElement>('[data-verse-body]')!.style.fontSize;
const stage = (text: string, canonical: string) => <VerseStage verse={{ reference: 'John 1:1', canonical, text }} />;

describe('fitting a verse once for every stage of the page', () => {
  it.each([
    // The text takes 4 lines up to 100 px: it fits up to 160 px (4 x 1.4 x 160 = 896), the maximum is 96.
    ['a size that still holds is kept without another search', () => 4, 96, '96px'],
    // Laid out, the text now takes 8 lines: 96 px no longer fits and the second stage searches again.
    ['a size that no longer holds is searched for again', (s: number) => (s > 80 ? 8 : 4), 96, '80px'],
  ])('%s', (_n, afterwards, first, second) => {
    linesAtSize = () => 4;
    const text = `In the beginning was the Word (${_n}).`;
    const a = render(stage(text, 'A:1:1'));
    laidOut();
    expect(bodySize(a.container)).toBe(`${first}px`);
    expect(reads).toBeGreaterThan(0);

    // Another stage of the same look shows the same text: it takes the size without a measure.
    reads = 0;
    linesAtSize = afterwards;
    const b = render(stage(text, 'B:1:1'));
    expect(bodySize(b.container)).toBe(`${first}px`);
    expect(reads).toBe(0);
    // Once the page is laid out the size is checked.
    laidOut();
    expect(bodySize(b.container)).toBe(second);
  });
});
