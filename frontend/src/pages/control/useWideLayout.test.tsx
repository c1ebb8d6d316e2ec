import { act, render } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureResizeObserver } from '@/test/resizeObserver';
import { useWideLayout } from './useWideLayout';

// jsdom lays nothing out: the widths come from the elements' data attributes, and the observer's
// callback is called by hand.
let observer: ReturnType<typeof captureResizeObserver>;
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return Number(this.dataset.width ?? 0);
  });
  observer = captureResizeObserver();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function Page({ width, probe, onRender }: { width: number; probe: number; onRender: (wide: boolean) => void }) {
  const { pageRef, probeRef, wide } = useWideLayout();
  // Counted per commit: React may call a component once more before it finds nothing changed.
  useEffect(() => {
    onRender(wide);
  });
  return (
    <div ref={pageRef} data-width={width}>
      <div ref={probeRef} data-width={probe} />
    </div>
  );
}

describe('useWideLayout', () => {
  it.each([
    ['wider than the probe', 1000, 672, [true]],
    ['exactly the probe', 672, 672, [true]],
    ['not measured yet', 0, 672, [true]],
    ['narrower than the probe', 600, 672, [true, false]],
  ])('a page %s (%i against %i) commits %j while mounting', (_, width, probe, renders) => {
    const seen: boolean[] = [];
    render(<Page width={width} probe={probe} onRender={(w) => seen.push(w)} />);
    // A measure that leaves the answer as it was must not render the whole page a second time.
    expect(seen).toEqual(renders);
  });

  it('renders again when a resize crosses the breakpoint, and only then', () => {
    const seen: boolean[] = [];
    const { container } = render(<Page width={1000} probe={672} onRender={(w) => seen.push(w)} />);
    const page = container.firstElementChild as HTMLElement;
    const resize = (width: number) => {
      page.dataset.width = String(width);
      act(() => observer.resize());
    };
    resize(900);
    resize(640);
    resize(630);
    resize(700);
    expect(seen).toEqual([true, false, true]);
  });
});
