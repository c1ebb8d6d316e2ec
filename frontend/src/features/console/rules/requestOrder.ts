// The operator's requests to one target (the banner, the broadcast mode) reach the service one after
// another in the order they were made, so the service ends on the operator's last action. (What the
// room shows has a sender of its own: room/sender.ts.)

export type ConsoleTarget = 'banner' | 'mode';

export interface RequestLanes {
  /** Runs the task after the target's earlier requests. */
  run<T>(target: ConsoleTarget, task: () => Promise<T>): Promise<T>;
}

interface Lane {
  /** Settles when every request made so far has finished. */
  tail: Promise<unknown>;
  /** Requests made and not yet finished. */
  busy: number;
}

export function createRequestLanes(): RequestLanes {
  const lanes = new Map<ConsoleTarget, Lane>();
  const laneOf = (target: ConsoleTarget): Lane => {
    let lane = lanes.get(target);
    if (!lane) {
      lane = { tail: Promise.resolve(), busy: 0 };
      lanes.set(target, lane);
    }
    return lane;
  };
  return {
    run<T>(target: ConsoleTarget, task: () => Promise<T>): Promise<T> {
      const lane = laneOf(target);
      lane.busy += 1;
      // An idle target starts at once; a busy one waits for the requests before it.
      const result = (lane.busy === 1 ? task() : lane.tail.then(task)).finally(() => {
        lane.busy -= 1;
      });
      lane.tail = result.catch(() => undefined);
      return result;
    },
  };
}
