/**
 * A stand-in for the browser's WebSocket in page tests: the test plays the service, opening the
 * page's socket and handing it text frames.
 */
import { act } from '@testing-library/react';
import { vi } from 'vitest';

export class FakeSocket {
  static OPEN = 1;
  static last: FakeSocket | null = null;
  readyState = 0;
  onopen?: () => void;
  onclose?: (e: { wasClean: boolean }) => void;
  onmessage?: (e: { data: string }) => void;
  onerror?: () => void;
  constructor(public url: string) {
    FakeSocket.last = this;
  }
  send() {}
  close() {}
}

/** Makes FakeSocket the page's WebSocket (undone after each test by the test set-up). */
export function stubWebSocket() {
  FakeSocket.last = null;
  vi.stubGlobal('WebSocket', FakeSocket);
}

/** Opens the socket the page made last and returns a function that delivers one frame to it. */
export function openLastSocket(): (frame: string) => void {
  const socket = FakeSocket.last;
  if (!socket) throw new Error('the page opened no socket');
  act(() => socket.onopen?.());
  return (frame) => act(() => socket.onmessage?.({ data: frame }));
}

/** The service calls the console makes while it starts: a one-chapter Bible, no engines, ok for the rest. */
export function stubConsoleService() {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string) => {
      const path = new URL(input).pathname;
      if (path === '/api/scripture/metadata')
        return Response.json({ books: [{ name: 'John', code: 'JHN', chapters: [{ number: 3, verses: 36 }] }] });
      if (path === '/api/asr/backends') return Response.json({ backends: [] });
      return Response.json({ ok: true });
    }),
  );
}
