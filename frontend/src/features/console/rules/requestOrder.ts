// The operator's requests to one target (what the screens show, the banner, the emphasis, the
// broadcast mode) reach the service one after another in the order they were made, so the
// service, and so the projector, ends on the operator's last action.
//
// A take-over (the clear) does not wait its turn: it is sent at once, the requests still waiting
// are dropped, and a request already sent may no longer change what the console shows. As the
// service may still handle that request after the take-over, the take-over is sent once more
// after it has been answered; requests made after the take-over wait for that. What a dropped or
// overtaken request kept (the output switch's state, which the clear does not replace) is sent
// after the take-over, in the order of the presses.

export type ConsoleTarget = 'screen' | 'banner' | 'emphasis' | 'mode';

/** False once a take-over came after the task was sent: its answer must change nothing. */
export type StillCurrent = () => boolean;

export interface RequestLanes {
  /**
   * Runs the task after the target's earlier requests; undefined when a take-over dropped it before
   * its turn. `kept`: what must still be sent when a take-over drops or overtakes the task.
   */
  run<T>(target: ConsoleTarget, task: (current: StillCurrent) => Promise<T>, kept?: () => Promise<unknown>): Promise<T | undefined>;
  /**
   * Sends at once, ahead of the target's waiting requests (which are dropped); `send` runs again,
   * with `repeat` true, after the requests that were in flight have been answered; then what the
   * dropped and overtaken requests kept, in their order. Resolves when all of that is done.
   */
  takeOver(target: ConsoleTarget, send: (repeat: boolean) => Promise<unknown>): Promise<void>;
}

interface Turn {
  dropped: boolean;
  overtaken: boolean;
  kept?: () => Promise<unknown>;
}

interface Lane {
  /** Settles when every request made so far has finished. */
  tail: Promise<unknown>;
  /** Requests made and not yet finished, take-overs included. */
  busy: number;
  waiting: Set<Turn>;
  running: Set<Turn>;
}

export function createRequestLanes(): RequestLanes {
  const lanes = new Map<ConsoleTarget, Lane>();
  const laneOf = (target: ConsoleTarget): Lane => {
    let lane = lanes.get(target);
    if (!lane) {
      lane = { tail: Promise.resolve(), busy: 0, waiting: new Set(), running: new Set() };
      lanes.set(target, lane);
    }
    return lane;
  };
  const enqueue = <T>(lane: Lane, start: () => Promise<T>): Promise<T> => {
    lane.busy += 1;
    // An idle target starts at once; a busy one waits for the requests before it.
    const result = (lane.busy === 1 ? start() : lane.tail.then(start)).finally(() => {
      lane.busy -= 1;
    });
    lane.tail = result.catch(() => undefined);
    return result;
  };

  return {
    run<T>(target: ConsoleTarget, task: (current: StillCurrent) => Promise<T>, kept?: () => Promise<unknown>): Promise<T | undefined> {
      const lane = laneOf(target);
      const turn: Turn = { dropped: false, overtaken: false, kept };
      lane.waiting.add(turn);
      return enqueue(lane, async () => {
        lane.waiting.delete(turn);
        if (turn.dropped) return undefined;
        lane.running.add(turn);
        try {
          return await task(() => !turn.overtaken);
        } finally {
          lane.running.delete(turn);
        }
      });
    },

    takeOver(target: ConsoleTarget, send: (repeat: boolean) => Promise<unknown>): Promise<void> {
      const lane = laneOf(target);
      // The turn running was made before every turn still waiting; what a turn an earlier take-over
      // passed kept is sent by that one.
      const passed = [...lane.running, ...lane.waiting].filter((turn) => !turn.overtaken && !turn.dropped);
      lane.waiting.forEach((turn) => (turn.dropped = true));
      const inFlight = lane.running.size > 0;
      lane.running.forEach((turn) => (turn.overtaken = true));
      const before = lane.tail;
      const first = send(false).catch(() => undefined);
      return enqueue(lane, async () => {
        await first;
        await before;
        if (inFlight) await send(true).catch(() => undefined);
        for (const turn of passed) await turn.kept?.().catch(() => undefined);
      });
    },
  };
}
