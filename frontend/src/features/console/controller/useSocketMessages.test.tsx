import { act, render, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, expect, it, vi } from 'vitest';
import { Toaster } from '@/components/chrome/Toaster';
import { toast } from '@/lib/toast';
import { openLastSocket, stubConsoleService, stubWebSocket } from '@/test/fakeSocket';
import { verseFrame } from '@/test/socketFrames';
import { useConsoleController } from './useConsoleController';

beforeEach(() => {
  localStorage.clear();
  history.replaceState(null, '', '/control/?session=SESS01');
  stubWebSocket();
  stubConsoleService();
  vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  return () => toast.dismiss();
});

it('a run of detections leaves the toast of the latest, not a stack of them', async () => {
  render(<Toaster />);
  await waitFor(() => expect(document.querySelector('section[aria-label^="Notifications"]')).not.toBeNull(), { timeout: 15_000 });
  const hook = renderHook(() => useConsoleController());
  await waitFor(() => expect(hook.result.current.state.metadataReady).toBe(true));
  act(() => hook.result.current.startListening());
  const send = openLastSocket();
  for (const reference of ['John 3:16', 'John 3:17', 'John 3:18']) act(() => send(verseFrame('For God so loved the world', reference)));
  const toasts = () => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent ?? '');
  await waitFor(() => expect(toasts().some((t) => t.includes('John 3:18'))).toBe(true));
  // (The microphone's toast may join them: there is none here, and a busy machine gets to it first.)
  expect(toasts().filter((t) => /John 3:1\d/.test(t))).toHaveLength(1);
});
