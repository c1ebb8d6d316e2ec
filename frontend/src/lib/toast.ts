// Toasts for the whole page. The toaster's code arrives a moment after the page has drawn; a toast
// raised before then waits here, in order, and shows once the toaster is there: none is lost.
import type { ExternalToast, toast as SonnerToast } from 'sonner';

type Toasts = typeof SonnerToast;
type Message = Parameters<Toasts['success']>[0];
type Kind = 'success' | 'info' | 'warning' | 'error' | 'loading';
type Id = string | number;

let real: Toasts | null = null;
let waiting: Array<(t: Toasts) => void> = [];
let early = 0;

function raise(kind: Kind | null, message: Message, data?: ExternalToast): Id {
  if (real) return kind ? real[kind](message, data) : real(message, data);
  // The id is known now, so a later update or dismissal of this toast finds it.
  const withId = { ...data, id: data?.id ?? `early-${++early}` };
  waiting.push((t) => (kind ? t[kind](message, withId) : t(message, withId)));
  return withId.id;
}

/** Raises a toast: as a call (plain), or by kind; `dismiss` takes one (or all) away. */
export const toast = Object.assign((message: Message, data?: ExternalToast) => raise(null, message, data), {
  success: (message: Message, data?: ExternalToast) => raise('success', message, data),
  info: (message: Message, data?: ExternalToast) => raise('info', message, data),
  warning: (message: Message, data?: ExternalToast) => raise('warning', message, data),
  error: (message: Message, data?: ExternalToast) => raise('error', message, data),
  loading: (message: Message, data?: ExternalToast) => raise('loading', message, data),
  dismiss(id?: Id): Id | undefined {
    if (real) return real.dismiss(id);
    waiting.push((t) => t.dismiss(id));
    return id;
  },
});

/** The toaster's code has arrived: every toast raised so far goes to it, in the order raised. */
export function attachToasts(toasts: Toasts): void {
  real = toasts;
  const pending = waiting;
  waiting = [];
  for (const run of pending) run(toasts);
}
