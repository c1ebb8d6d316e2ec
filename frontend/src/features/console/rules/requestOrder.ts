// The operator's requests to one target (what the screens show, the banner, the emphasis, the
// broadcast mode) reach the service one after another in the order they were made, so the
// service, and so the projector, ends on the operator's last action. Each task reads the console
// state when its turn comes, so a step counts from where the previous step landed.

export type ConsoleTarget = 'screen' | 'banner' | 'emphasis' | 'mode';

export type SerialRunner = <T>(target: ConsoleTarget, task: () => Promise<T>) => Promise<T>;

export function createSerialRunner(): SerialRunner {
  const tails = new Map<ConsoleTarget, Promise<unknown>>();
  return <T>(target: ConsoleTarget, task: () => Promise<T>): Promise<T> => {
    const before = tails.get(target);
    // An idle target starts at once; a busy one waits for the requests before it.
    const result = before ? before.then(task) : task();
    const tail = result.catch(() => undefined);
    tails.set(target, tail);
    void tail.then(() => {
      if (tails.get(target) === tail) tails.delete(target);
    });
    return result;
  };
}
