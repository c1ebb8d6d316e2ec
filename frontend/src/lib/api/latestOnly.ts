// Ordering for fields that send on every key press: one request at a time, and while one runs only
// the newest value waits behind it. The service so ends with the last value typed, never an older
// one whose request happened to arrive later.

/** Wraps `send` so values go out one request at a time, with older waiting values dropped for newer ones. */
export function latestOnly<T>(send: (value: T) => Promise<unknown>): (value: T) => void {
  let running = false;
  let waiting: { value: T } | null = null;
  const pump = async () => {
    running = true;
    while (waiting) {
      const { value } = waiting;
      waiting = null;
      try {
        await send(value);
      } catch {
        // the sender reports its own failures; the next value still goes out
      }
    }
    running = false;
  };
  return (value: T) => {
    waiting = { value };
    if (!running) void pump();
  };
}
