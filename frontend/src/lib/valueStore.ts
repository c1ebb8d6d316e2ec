// A value that changes often, held outside React: a change draws only the components that read
// it. Held in a context instead, every new value makes React look through everything under the
// provider for the few that read it.
import { useSyncExternalStore } from 'react';

export interface ValueStore<T> {
  get: () => T;
  /** Replaces the value (a function gets the current one); an unchanged value tells no one. */
  set: (next: T | ((prev: T) => T)) => void;
  subscribe: (listener: () => void) => () => void;
}

export function createValueStore<T>(initial: T): ValueStore<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set: (next) => {
      const v = typeof next === 'function' ? (next as (prev: T) => T)(value) : next;
      if (Object.is(v, value)) return;
      value = v;
      for (const listener of [...listeners]) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/** The store's value; the caller is drawn again when it changes. */
export function useStoreValue<T>(store: Pick<ValueStore<T>, 'get' | 'subscribe'>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
