import { vi } from 'vitest';

/** jsdom has no ResizeObserver: a stand-in that observes nothing, for components that measure themselves. */
export function stubResizeObserver(): void {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
}
