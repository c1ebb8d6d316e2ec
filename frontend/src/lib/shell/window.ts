// Operations on the page's own window. Each one works only with the shell's globals present; a failure
// is written to the console as a warning and the operation gives its fallback.
import { callShell, hasShellGlobals, listenShell } from './bridge';

/** Emitted by the shell to a window's pages whenever that window is resized. */
export const WINDOW_RESIZED_EVENT = 'window:resized';

async function windowOp<T>(name: string, command: string, fallback: T): Promise<T> {
  if (!hasShellGlobals()) return fallback;
  try {
    return (await callShell<T>(command)) ?? fallback;
  } catch (err) {
    console.warn(`${name} failed:`, err);
    return fallback;
  }
}

export async function minimizeWindow(): Promise<void> {
  await windowOp('minimizeWindow', 'window|minimize', undefined);
}

export async function toggleMaximizeWindow(): Promise<void> {
  await windowOp('toggleMaximizeWindow', 'window|toggle_maximize', undefined);
}

export async function closeWindow(): Promise<void> {
  await windowOp('closeWindow', 'window|close', undefined);
}

export async function startWindowDrag(): Promise<void> {
  await windowOp('startWindowDrag', 'window|start_dragging', undefined);
}

export async function isWindowMaximized(): Promise<boolean> {
  return (await windowOp<unknown>('isWindowMaximized', 'window|is_maximized', false)) === true;
}

/** Calls the callback (without arguments) on every resize of the window; gives the unsubscribe function. */
export async function onWindowResized(callback: () => void): Promise<() => void> {
  const none = () => {};
  if (!hasShellGlobals()) return none;
  try {
    const unlisten = await listenShell(WINDOW_RESIZED_EVENT, () => callback());
    return typeof unlisten === 'function' ? unlisten : none;
  } catch (err) {
    console.warn('onWindowResized failed:', err);
    return none;
  }
}
