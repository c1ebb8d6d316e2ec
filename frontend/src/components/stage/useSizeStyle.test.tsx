import { act, render } from '@testing-library/react';
import { Profiler } from 'react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureResizeObserver } from '@/test/resizeObserver';
import { BrandWatermark, watermarkSizes } from './BrandWatermark';
import { ScaledCanvas, stageScale } from './ScaledCanvas';

// jsdom lays nothing out: every element measures as `box`, and the observer's callback is called
// by hand.
let box = { width: 0, height: 0 };
let observer: ReturnType<typeof captureResizeObserver>;
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => box.width);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(() => box.height);
  observer = captureResizeObserver();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Mounts `ui` in a box of the given size; returns its element and how many commits it took. */
function mount(ui: ReactElement, width: number, height: number) {
  box = { width, height };
  let commits = 0;
  const { container } = render(<Profiler id="ui" onRender={() => commits++}>{ui}</Profiler>);
  return { el: container.firstElementChild as HTMLElement, commits: () => commits };
}
const prop = (el: HTMLElement, name: string) => el.style.getPropertyValue(name);

describe('components that scale with their box', () => {
  it.each([
    [1920, 1080, 1],
    [960, 1080, 0.5],
    [1920, 540, 0.5],
    [0, 1080, 0],
  ])('the stage in a %i × %i box is scaled by %s, in the mounting commit alone', (width, height, scale) => {
    const { el, commits } = mount(<ScaledCanvas><p>stage</p></ScaledCanvas>, width, height);
    expect(Number(prop(el, '--stage-scale'))).toBeCloseTo(scale, 9);
    expect(stageScale(width, height)).toBeCloseTo(scale, 9);
    // Measuring must not render again: that would run every effect of a mounting page before its first paint.
    expect(commits()).toBe(1);
  });

  it('the watermark takes its measures from its width and follows a resize without rendering', () => {
    const { el, commits } = mount(<BrandWatermark />, 358, 201);
    const px = (name: string) => parseFloat(prop(el, name));
    expect([px('--watermark-gap'), px('--watermark-mark'), px('--watermark-name')]).toEqual([7.16, 36, expect.closeTo(25.06, 9)]);
    box = { width: 145, height: 81 };
    act(() => observer.resize());
    expect(Object.fromEntries(['--watermark-gap', '--watermark-mark', '--watermark-name'].map((n) => [n, prop(el, n)]))).toEqual(watermarkSizes(145));
    expect(prop(el, '--watermark-mark')).toBe('15px'); // 14.5 rounds up, as the mark is drawn at whole pixels
    expect(commits()).toBe(1);
  });
});
