// The capture's input level, kept outside React's state: it changes many times a second, and only
// the meter drawing it (and whoever reads it when they need it) follows it.
import { useCallback, useSyncExternalStore } from 'react';

/** The newest input level (RMS, 0 to 1) and its changes. */
export interface InputLevel {
  get(): number;
  subscribe(listener: () => void): () => void;
}

export function createInputLevel(): InputLevel & { set(level: number): void } {
  let level = 0;
  const listeners = new Set<() => void>();
  return {
    get: () => level,
    set(next) {
      if (next === level) return;
      level = next;
      listeners.forEach((listener) => listener());
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

const never = () => () => undefined;

/** The level, drawing the caller again when it changes; 0 without a source (or while `source` is null). */
export function useInputLevel(source: InputLevel | null | undefined): number {
  const subscribe = useCallback((listener: () => void) => (source ? source.subscribe(listener) : never()), [source]);
  return useSyncExternalStore(subscribe, () => (source ? source.get() : 0));
}
