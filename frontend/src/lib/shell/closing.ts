// Lets a page finish its work before the program ends. Inside the shell every way of ending (tray quit,
// closing "main", a restart, a reset, a signal) first emits APP_CLOSING_EVENT to every page and waits a
// few seconds for each page's answer; the page answers once every registered handler has settled.
// Outside the shell nothing is emitted, and handlers are never called.
import { callShell, isInsideShell, listenShell, type Unlisten } from './bridge';

export const APP_CLOSING_EVENT = 'app:closing';
export const APP_CLOSING_DONE_COMMAND = 'app|closing_done';

export type ClosingHandler = () => Promise<void> | void;

interface ClosingPayload {
  token?: unknown;
}

const handlers = new Set<ClosingHandler>();
let installed: Promise<void> | null = null;

async function runHandlers(payload: ClosingPayload | null | undefined): Promise<void> {
  await Promise.allSettled([...handlers].map(async (handler) => handler()));
  const token = payload && typeof payload === 'object' ? payload.token : undefined;
  await callShell(APP_CLOSING_DONE_COMMAND, token === undefined ? {} : { token }).catch(() => undefined);
}

/** Subscribes this page to the shell's closing event once; called by onAppClosing. */
function installResponder(): Promise<void> {
  if (installed || !isInsideShell()) return installed ?? Promise.resolve();
  installed = listenShell<ClosingPayload>(APP_CLOSING_EVENT, ({ payload }) => {
    void runHandlers(payload);
  }).then(() => undefined, () => {
    installed = null;
  });
  return installed;
}

/** Runs `handler` (awaited, boundedly by the shell) before the program ends; gives the unregistering function. */
export function onAppClosing(handler: ClosingHandler): Unlisten {
  handlers.add(handler);
  void installResponder();
  return () => {
    handlers.delete(handler);
  };
}
