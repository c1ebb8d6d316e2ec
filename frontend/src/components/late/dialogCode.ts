// Fetching a dialog's code: once per page when it loads, afresh after every failure.
//
// Engines of the shell's generation keep a failed module fetch in their module map for the page's
// life: importing the same address again fails at once without asking the server. A retry therefore
// imports the module under an address of its own (the same file with a "retry" query), which the
// engine has never seen. The chunks it imports keep their own addresses, so nothing loaded is
// loaded twice.

/** The address a failed dynamic import names in its error, when it names one of this page's origin. */
export function failedModuleUrl(error: unknown): string | null {
  const message = error instanceof Error ? error.message : String(error);
  const match = /dynamically imported module:?\s+(\S+)/i.exec(message);
  if (!match) return null;
  try {
    const url = new URL(match[1]);
    return url.origin === window.location.origin ? url.href : null;
  } catch {
    return null;
  }
}

/** The module's address for retry number `n`, which no earlier fetch has used. */
export function retryUrl(url: string, n: number): string {
  const u = new URL(url);
  u.searchParams.set('retry', String(n));
  return u.href;
}

const importFresh = (url: string): Promise<unknown> => import(/* @vite-ignore */ url);

export interface DialogCode<T> {
  /** What loaded, once an attempt succeeded; every later opening uses it. */
  loaded(): T | null;
  /** Joins the fetch in flight, or starts one: the first through `load`, later ones afresh. */
  fetch(): Promise<T>;
  /** How many fetches have started. */
  attempts(): number;
}

export function dialogCode<M, T>(
  load: () => Promise<M>,
  pick: (module: M) => T,
  fresh: (url: string) => Promise<unknown> = importFresh,
): DialogCode<T> {
  let loaded: T | null = null;
  let pending: Promise<T> | null = null;
  let attempts = 0;

  async function attempt(n: number): Promise<T> {
    try {
      return pick(await load());
    } catch (error) {
      // The first failure is reported as it is; a retry goes round the engine's memory of it.
      const url = n > 0 ? failedModuleUrl(error) : null;
      if (!url) throw error;
      return pick((await fresh(retryUrl(url, n))) as M);
    }
  }

  return {
    loaded: () => loaded,
    attempts: () => attempts,
    fetch() {
      if (loaded) return Promise.resolve(loaded);
      if (!pending) {
        pending = attempt(attempts++).then(
          (value) => {
            loaded = value;
            pending = null;
            return value;
          },
          (error: unknown) => {
            pending = null;
            throw error;
          },
        );
      }
      return pending;
    },
  };
}
