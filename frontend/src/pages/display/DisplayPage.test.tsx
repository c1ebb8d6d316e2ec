import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket, openLastSocket, stubWebSocket } from '@/test/fakeSocket';
import { verseFrame } from '@/test/socketFrames';
import { DisplayPage } from './DisplayPage';

// Whatever a theme holds: one the page's own style cannot be worked out for.
vi.mock('@/lib/theme/geometry', async (importOriginal) => {
  const geometry = await importOriginal<typeof import('@/lib/theme/geometry')>();
  return {
    ...geometry,
    stageStyle: (theme: Parameters<typeof geometry.stageStyle>[0]) => {
      if (theme?.id === 'unreadable') throw new TypeError('cannot style this theme');
      return geometry.stageStyle(theme);
    },
  };
});

beforeEach(() => {
  localStorage.clear();
  stubWebSocket();
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 404 })));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

const verseShown = (container: HTMLElement) => container.querySelector('[data-page="display"] [data-verse-body]')?.textContent ?? null;

describe('display page and a theme it cannot draw', () => {
  it('keeps its last good frame and its socket, then draws the next verse', () => {
    history.replaceState(null, '', '/display/?session=ABC234');
    const close = vi.spyOn(FakeSocket.prototype, 'close');
    const view = render(<DisplayPage />);
    const send = openLastSocket();
    send(verseFrame('In the beginning'));
    send(JSON.stringify({ type: 'theme', theme: { id: 'unreadable', name: 'x' } }));
    expect(verseShown(view.container)).toBe('In the beginning');
    expect(close).not.toHaveBeenCalled();

    send(JSON.stringify({ type: 'theme', theme: { id: 'plain', name: 'y' } }));
    send(verseFrame('Jesus wept'));
    expect(verseShown(view.container)).toBe('Jesus wept');
    view.unmount();
  });
});
