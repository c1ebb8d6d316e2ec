import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SETTINGS_KEYS } from '../lib/config';
import { ZoomProvider, useZoom } from './ZoomProvider';
import { normalizeZoom, rootFontSize, zoomFromStored } from './zoom';

describe('zoom normalisation', () => {
  it.each([
    [1, 1],
    [1.23, 1.2],
    [1.25, 1.3],
    [5, 1.4],
    [0.1, 0.8],
    [-3, 0.8],
    [0.849, 0.8],
  ])('%s → %s', (value, expected) => {
    expect(normalizeZoom(value)).toBeCloseTo(expected, 9);
  });

  it.each([
    [1.23, 1.2],
    ['1.2', 1],
    [null, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [{ zoom: 1.2 }, 1],
  ])('stored %j gives %s', (stored, expected) => {
    expect(zoomFromStored(stored)).toBeCloseTo(expected, 9);
  });

  it('writes the root font size with three decimals', () => {
    expect(rootFontSize(normalizeZoom(1.1))).toBe('17.600px');
    expect(rootFontSize(1)).toBe('16.000px');
  });
});

function Probe({ onZoom }: { onZoom: (z: ReturnType<typeof useZoom>) => void }) {
  onZoom(useZoom());
  return null;
}

describe('ZoomProvider', () => {
  let last: ReturnType<typeof useZoom>;
  const mount = () => render(<ZoomProvider><Probe onZoom={(z) => (last = z)} /></ZoomProvider>);
  const key = (init: KeyboardEventInit) => {
    const e = new KeyboardEvent('keydown', { cancelable: true, ...init });
    act(() => {
      window.dispatchEvent(e);
    });
    return e;
  };

  beforeEach(() => {
    localStorage.clear();
    document.documentElement.style.fontSize = '';
    window.history.replaceState(null, '', '/control');
  });
  afterEach(() => window.history.replaceState(null, '', '/'));

  it('starts from the stored zoom, normalised, and sets the root font', () => {
    localStorage.setItem(SETTINGS_KEYS.uiZoom, '1.23');
    mount();
    expect(last.zoom).toBeCloseTo(1.2, 9);
    // the CSS object model reads the written "19.200px" back in its short form
    expect(document.documentElement.style.fontSize).toBe('19.2px');
  });

  it('sets the root font before its children first measure themselves, and only once', () => {
    // A child that reads its size while mounting lays the page out; a root font written after that
    // (even the same size again) would style the whole page again before its first paint.
    localStorage.setItem(SETTINGS_KEYS.uiZoom, '1.2');
    const writes = new MutationObserver(() => {});
    writes.observe(document.documentElement, { attributes: true, attributeFilter: ['style'] });
    let seen = '';
    render(<ZoomProvider><div ref={(el) => { if (el) seen = document.documentElement.style.fontSize; }} /></ZoomProvider>);
    expect(seen).toBe('19.2px');
    expect(writes.takeRecords()).toHaveLength(1);
    writes.disconnect();
  });

  it('zooms with Ctrl/Cmd keys, stores the value and keeps the browser from handling them', () => {
    mount();
    const plus = key({ key: '+', ctrlKey: true });
    expect(plus.defaultPrevented).toBe(true);
    expect(document.documentElement.style.fontSize).toBe('17.6px');
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEYS.uiZoom)!)).toBeCloseTo(1.1, 9);
    key({ key: '_', metaKey: true, shiftKey: true });
    key({ key: '-', ctrlKey: true });
    expect(last.zoom).toBeCloseTo(0.9, 9);
    key({ key: '0', ctrlKey: true });
    expect(last.zoom).toBe(1);
    expect(key({ key: '=', ctrlKey: true, altKey: true }).defaultPrevented).toBe(false);
    expect(key({ key: '=' }).defaultPrevented).toBe(false);
    expect(last.zoom).toBe(1);
  });

  it('stops at the limits', () => {
    mount();
    for (let i = 0; i < 10; i++) act(() => last.zoomIn());
    expect(last.zoom).toBeCloseTo(1.4, 9);
    expect(last.canZoomIn).toBe(false);
    expect(last.canZoomOut).toBe(true);
    for (let i = 0; i < 10; i++) act(() => last.zoomOut());
    expect(last.zoom).toBeCloseTo(0.8, 9);
    expect(last.canZoomOut).toBe(false);
  });

  it('leaves display pages alone', () => {
    window.history.replaceState(null, '', '/display/');
    localStorage.setItem(SETTINGS_KEYS.uiZoom, '1.3');
    document.documentElement.style.fontSize = '20px';
    mount();
    expect(document.documentElement.style.fontSize).toBe('');
    expect(key({ key: '+', ctrlKey: true }).defaultPrevented).toBe(false);
    expect(document.documentElement.style.fontSize).toBe('');
  });

  it('gives zoom 1 and inert actions without a provider', () => {
    render(<Probe onZoom={(z) => (last = z)} />);
    expect(last.zoom).toBe(1);
    expect(() => last.zoomIn()).not.toThrow();
  });
});
