import { vi } from 'vitest';

/** jsdom has no ResizeObserver: a stand-in that observes nothing, for components that measure themselves. */
export function stubResizeObserver(): void {
  captureResizeObserver();
}

/**
 * A stand-in whose last observer's callback a test calls by hand (`resize()`), as a resize of the
 * observed elements would; undo with vi.unstubAllGlobals().
 */
export function captureResizeObserver(): { resize: () => void } {
  let callback: (() => void) | null = null;
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(cb: () => void) {
        callback = cb;
      }
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  return { resize: () => callback?.() };
}
