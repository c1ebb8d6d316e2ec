import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DisplayMonitor } from './DisplayMonitor';
import { resolveChannelPreset } from './resolveChannelPreset';
import { themeStageProps } from './themeBinding';
import { VerseStage } from './VerseStage';

const verse = { reference: 'John 11:35', canonical: 'JHN:11:35', book: 'John', chapter: 11, verse: 35, text: 'Jesus wept.' };
const q = (c: HTMLElement, sel: string) => c.querySelector<HTMLElement>(sel)!;

describe('VerseStage', () => {
  it('draws emphasis as spans over the text, and none while a portion is shown', () => {
    const { container, rerender } = render(
      <VerseStage verse={verse} highlight={[{ start: 6, end: 99 }]} highlightColor="#FFFFFF" />,
    );
    const mark = q(container, '[data-emphasis]');
    expect(mark.textContent).toBe('wept.');
    expect(mark.style.color).toBe('rgb(10, 10, 11)');
    expect(q(container, '[data-verse-body]').textContent).toBe('Jesus wept.');
    rerender(<VerseStage verse={verse} highlight={[{ start: 0, end: 2 }]} portionText="" />);
    expect(container.querySelector('[data-emphasis]')).toBeNull();
    expect(q(container, '[data-verse-body]').textContent).toBe('');
  });

  it.each([
    ['legacy: no height, at most 900', 'legacy', undefined, '', '900px'],
    ['shrink: 900 high', 'shrink', undefined, '900px', ''],
    ['own height wins', 'legacy', { height: 50 }, '540px', ''],
  ] as const)('verse box, %s', (_n, fit, verseStyle, height, maxHeight) => {
    const { container } = render(<VerseStage verse={verse} verseFit={fit} elements={{ verse: verseStyle }} />);
    const box = q(container, '[data-element="verse"]');
    expect(box.style.height).toBe(height);
    expect(box.style.maxHeight).toBe(maxHeight);
  });

  it('a detached verse rotated by 90 degrees swaps its box width and height', () => {
    const { container } = render(
      <VerseStage verse={verse} contentWidth={1600} elements={{ verse: { position: { x: 50, y: 50 }, rotation: -270.5, height: 50 } }} />,
    );
    const box = q(container, '[data-element="verse"]');
    expect(box.style.width).toBe('540px');
    expect(box.style.height).toBe('1600px');
    expect(q(container, '[data-detached="verse"]').style.transform).toContain('rotate(89.5deg)');
  });

  it('inline arrangement puts the label beside the reference with the accent bar', () => {
    const { container } = render(
      <VerseStage verse={verse} translationLabel="kjv" translationDisplay="inline" accent="#ff0000" />,
    );
    const row = q(container, '[data-element="reference-row"]');
    expect(row.textContent).toBe('John 11:35KJV');
    expect((row.children[1] as HTMLElement).style.background).toBe('rgb(255, 0, 0)');
    expect(container.querySelectorAll('[data-element="translation"]')).toHaveLength(1);
  });

  it('hidden elements and shapes are left out; verse numbers can be stripped', () => {
    const { container } = render(
      <VerseStage
        verse={{ ...verse, text: '35 Jesus [36] wept.' }}
        hideVerseNumbers
        elements={{ reference: { visible: false } }}
        shapes={[
          { id: 'a', kind: 'rect', x: 50, y: 50, width: 10, height: 10, fill: '#000' },
          { id: 'b', kind: 'rect', x: 50, y: 50, width: 10, height: 10, fill: '#000', visible: false },
        ]}
      />,
    );
    expect(container.querySelector('[data-element="reference"]')).toBeNull();
    expect([...container.querySelectorAll('[data-shape-id]')].map((e) => e.getAttribute('data-shape-id'))).toEqual(['a']);
    expect(q(container, '[data-verse-body]').textContent).toBe('Jesus wept.');
  });

  // The verse body's size when the text fits nowhere (the floor) and everywhere (the ceiling).
  it.each([
    ['no theme: legacy, 0.375 of 96', null, 36],
    ['shrink', { verse_fit: 'shrink' }, 32],
    ['shrink with a ceiling under 32', { verse_fit: 'shrink', font_scale: 0.25 }, 24],
    ['legacy at a larger scale', { font_scale: 2 }, 72],
  ] as const)('verse size floor, %s', (_n, theme, floor) => {
    const props = themeStageProps(theme as never);
    const ceiling = 96 * ((theme as { font_scale?: number } | null)?.font_scale ?? 1);
    const fitsAll = render(<VerseStage verse={verse} {...props} />);
    expect(q(fitsAll.container, '[data-verse-body]').style.fontSize).toBe(`${ceiling}px`);
    fitsAll.unmount();
    // Text as tall as 1000 times its font size overflows any box.
    const tall = vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return (parseFloat(this.style.fontSize) || 0) * 1000;
    });
    try {
      const { container } = render(<VerseStage verse={verse} {...props} />);
      expect(q(container, '[data-verse-body]').style.fontSize).toBe(`${floor}px`);
    } finally {
      tall.mockRestore();
    }
  });

  it('shapes that share an id are each drawn', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shape = { id: 'dup', kind: 'rect', x: 50, y: 50, width: 10, height: 10, fill: '#000' } as const;
    const { container, rerender } = render(<VerseStage verse={verse} shapes={[shape, { ...shape, fill: '#f00' }]} />);
    rerender(<VerseStage verse={verse} shapes={[{ ...shape, x: 20 }, { ...shape, fill: '#f00' }, { ...shape, fill: '#0f0' }]} />);
    const fills = [...container.querySelectorAll<HTMLElement>('[data-shape-id="dup"]')].map((e) => e.style.background);
    expect(fills).toEqual(['rgb(0, 0, 0)', 'rgb(255, 0, 0)', 'rgb(0, 255, 0)']);
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });
});

describe('DisplayMonitor emphasis by selection', () => {
  function selectIn(body: HTMLElement, start: number, end: number) {
    const text = body.firstChild!;
    const sel = window.getSelection()!;
    sel.removeAllRanges();
    const r = document.createRange();
    r.setStart(text, start);
    r.setEnd(text, end);
    sel.addRange(r);
  }

  it.each([
    ['a drag replaces the emphasis', 0, 5, false, [{ start: 0, end: 4 }]],
    ['a shift-drag adds to it', 0, 5, true, [{ start: 0, end: 4 }, { start: 8, end: 9 }]],
    ['a shift-click on the space after a word takes the word', 5, 5, true, [{ start: 0, end: 4 }, { start: 8, end: 9 }]],
  ])('%s', (_n, start, end, shift, expected) => {
    const onHighlightChange = vi.fn();
    const { container } = render(
      <DisplayMonitor verse={verse} highlight={[{ start: 8, end: 9 }]} onHighlightChange={onHighlightChange} />,
    );
    const body = q(container, '[data-verse-body]');
    const monitor = q(container, '[data-display-monitor]');
    fireEvent.mouseDown(monitor, { shiftKey: false });
    // The emphasis spans split the text; select within the first text node (before them).
    selectIn(body, start, end);
    fireEvent.mouseUp(monitor, { shiftKey: shift });
    expect(onHighlightChange).toHaveBeenCalledWith(expected);
    expect(window.getSelection()!.rangeCount).toBe(0);
  });

  it('a plain click changes nothing; a dimmed monitor shows the watermark and no selection', () => {
    const onHighlightChange = vi.fn();
    const { container, rerender } = render(<DisplayMonitor verse={verse} onHighlightChange={onHighlightChange} />);
    const body = q(container, '[data-verse-body]');
    selectIn(body, 3, 3);
    fireEvent.mouseUp(q(container, '[data-display-monitor]'));
    expect(onHighlightChange).not.toHaveBeenCalled();
    rerender(<DisplayMonitor verse={verse} dimmed onHighlightChange={onHighlightChange} />);
    expect(container.querySelector('[data-verse-body]')).toBeNull();
    expect(container.querySelector('[data-watermark]')).not.toBeNull();
  });

  it('shows the banner band unless the theme opts out', () => {
    const banner = { type: 'display_banner' as const, text: 'Welcome', background: '#123456', scroll_speed: 60, scroll_count: 0 };
    const { container, rerender } = render(<DisplayMonitor verse={verse} banner={banner} />);
    expect(container.querySelector('[role="status"]')?.textContent).toBe('Welcome');
    rerender(<DisplayMonitor verse={verse} banner={banner} preset={{ id: 'x', name: 'x', receives_banner_alerts: false }} />);
    expect(container.querySelector('[role="status"]')).toBeNull();
  });
});

describe('resolveChannelPreset', () => {
  const program = { id: 'prog', name: 'Program' };
  it.each([
    ['no channel follows the Program theme', null, program],
    ['a channel without theme id follows it', { theme_id: null, theme: { id: 'own', name: 'own' } }, program],
    ['a library theme id wins over the record', { theme_id: 'builtin-large', theme: { id: 'x', name: 'x' } }, expect.objectContaining({ id: 'builtin-large' })],
    ['an unknown id falls back to the channel\'s record', { theme_id: 'gone', theme: { id: 'gone', name: 'g' } }, { id: 'gone', name: 'g' }],
    ['an unknown id without record shows none', { theme_id: 'gone' }, null],
  ])('%s', (_n, channel, expected) => {
    expect(resolveChannelPreset(channel, program)).toEqual(expected);
  });
});
