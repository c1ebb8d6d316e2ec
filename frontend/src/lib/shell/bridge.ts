// The page's link to the desktop shell. The shell injects window.__VELTRANE_SHELL__ (and the transport
// __VELTRANE_IPC__) into every page at document creation; a page without them runs in a plain browser.

export type Unlisten = () => void;

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface ShellPageApi {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<Unlisten>;
  emit?(event: string, payload?: unknown): Promise<void> | void;
  label?: string;
}

interface ShellWindow {
  __VELTRANE_SHELL__?: ShellPageApi;
  __VELTRANE_IPC__?: unknown;
}

/** Development builds with this flag behave as outside the shell even inside its windows. */
function browserDevFlag(): boolean {
  return import.meta.env.VITE_VELTRANE_BROWSER_DEV === '1';
}

function shellWindow(): ShellWindow | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as ShellWindow);
}

/** True when either of the shell's page globals is present. */
export function hasShellGlobals(): boolean {
  const w = shellWindow();
  return !!w && (w.__VELTRANE_SHELL__ !== undefined || w.__VELTRANE_IPC__ !== undefined);
}

/** True inside the shell, unless the build asks to behave as in a browser. */
export function isInsideShell(): boolean {
  return !browserDevFlag() && hasShellGlobals();
}

/** The shell's page API, or an error that says why it is not there. */
export function shellApi(): ShellPageApi {
  const api = shellWindow()?.__VELTRANE_SHELL__;
  if (!api || typeof api.invoke !== 'function') throw new Error('The shell page API is not available');
  return api;
}

/** Calls a command of the shell directly, without the inside-shell guard (window operations, version). */
export function callShell<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return shellApi().invoke(command, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Subscribes to a shell event; gives the function that ends the subscription. */
export function listenShell<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  try {
    return shellApi().listen(event, handler as (event: ShellEvent) => void);
  } catch (err) {
    return Promise.reject(err);
  }
}

/**
 * Sends a command to the shell and gives its answer; fails with the shell's error text.
 * Outside the shell it fails at once: callers must test isInsideShell() first.
 */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  if (!isInsideShell()) {
    return Promise.reject(
      new Error(`invoke("${command}") was called outside the desktop shell; guard the call with isInsideShell()`),
    );
  }
  return callShell<T>(command, args);
}
