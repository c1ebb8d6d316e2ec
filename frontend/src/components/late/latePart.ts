// Parts of a page that its first paint does not need (drag and drop, popups, the toaster): their
// code is fetched right after the page has drawn, and the page uses a stand-in until it is there.
//
// A stand-in draws what the part draws, so the part takes its place without a visible change. The
// swap may build the elements anew, though; so the focus moves to the element that now stands where
// the focused one stood, and what the operator did to a stand-in while the code was on its way (a
// click, a key it owns) is done again, in order, to the element that took its place.
import { useEffect, useSyncExternalStore } from 'react';
import { flushSync } from 'react-dom';
import { dialogCode } from './dialogCode';

/** Waits between fetch attempts after failures (ms); the last repeats. */
export const LATE_PART_RETRY_MS = [1000, 3000, 10000, 30000];

interface Replay {
  target: Element;
  event: () => Event;
}

export interface LatePart<T> {
  /** What arrived, or null while the code is on its way. */
  get(): T | null;
  subscribe(listener: () => void): () => void;
  /** Starts fetching (once; after a failure, again after a wait). */
  start(): void;
  /**
   * Does `event` again on the element that stands where `target` stands once the part has arrived;
   * the returned function takes that back while it is still waiting.
   */
  replay(target: Element, event: () => Event): () => void;
}

/** The element's position below the document's body: child indices from the top. */
function pathOf(node: Element): number[] | null {
  const path: number[] = [];
  let at: Element = node;
  while (at !== document.body) {
    const parent = at.parentElement;
    if (!parent) return null;
    path.unshift(Array.prototype.indexOf.call(parent.children, at));
    at = parent;
  }
  return path;
}

function atPath(path: number[]): Element | null {
  let at: Element | undefined = document.body;
  for (const i of path) {
    at = at?.children[i];
    if (!at) return null;
  }
  return at ?? null;
}

export function latePart<M, T>(load: () => Promise<M>, pick: (module: M) => T, retryMs = LATE_PART_RETRY_MS): LatePart<T> {
  const code = dialogCode(load, pick);
  const listeners = new Set<() => void>();
  let arrived: T | null = null;
  let started = false;
  let failures = 0;
  let replays: Replay[] = [];

  function arrive(value: T) {
    const active = document.activeElement;
    const focusPath = active && active !== document.body ? pathOf(active) : null;
    const pending = replays.filter((r) => r.target.isConnected).map((r) => ({ path: pathOf(r.target), event: r.event }));
    replays = [];
    // Drawn at once, so no key or click falls between the stand-in leaving and the part arriving.
    flushSync(() => {
      arrived = value;
      for (const listener of listeners) listener();
    });
    if (focusPath && active && !active.isConnected) {
      const successor = atPath(focusPath);
      if (successor instanceof HTMLElement) successor.focus({ preventScroll: true });
    }
    for (const { path, event } of pending) {
      const target = path && atPath(path);
      try {
        if (target) target.dispatchEvent(event());
      } catch (error) {
        console.error('An input made while a part of the page was on its way could not be passed on', error);
      }
    }
  }

  function attempt() {
    code.fetch().then(arrive, (error: unknown) => {
      console.error('A part of the page could not be loaded; trying again', error);
      const wait = retryMs[Math.min(failures++, retryMs.length - 1)];
      setTimeout(attempt, wait);
    });
  }

  return {
    get: () => arrived,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      if (started) return;
      started = true;
      attempt();
    },
    replay(target, event) {
      if (arrived) {
        target.dispatchEvent(event());
        return () => {};
      }
      const entry = { target, event };
      replays.push(entry);
      return () => {
        replays = replays.filter((r) => r !== entry);
      };
    },
  };
}

/** How long a page that draws no frame (a hidden window) waits before fetching its parts (ms). */
export const LATE_PART_UNDRAWN_MS = 300;

/**
 * Calls `fn` once the page has drawn its next frame: a frame callback runs before the drawing, a
 * task it posts runs after. An effect alone is not late enough: when something measures itself while
 * the page mounts, React runs the page's effects before its first frame.
 */
function afterNextFrame(fn: () => void): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    fn();
  };
  let posted: ReturnType<typeof setTimeout> | undefined;
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => (posted = setTimeout(run, 0))) : undefined;
  const undrawn = setTimeout(run, LATE_PART_UNDRAWN_MS);
  return () => {
    done = true;
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(posted);
    clearTimeout(undrawn);
  };
}

/** The part once it has arrived, else null; its fetch starts once the page has drawn. */
export function useLatePart<T>(part: LatePart<T>): T | null {
  const value = useSyncExternalStore(part.subscribe, part.get, part.get);
  useEffect(() => afterNextFrame(() => part.start()), [part]);
  return value;
}
