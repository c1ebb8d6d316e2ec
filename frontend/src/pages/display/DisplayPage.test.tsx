import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket, openLastSocket, stubWebSocket } from '@/test/fakeSocket';
import { verseFrame } from '@/test/socketFrames';
import { DisplayPage } from './DisplayPage';

// Whatever a theme holds: one the page's own style cannot be worked out for; and, while
// `versesFail.on`, any verse (whatever its theme) whose size cannot be worked out.
const versesFail = vi.hoisted(() => ({ on: false }));
vi.mock('@/lib/theme/geometry', async (importOriginal) => {
  const geometry = await importOriginal<typeof import('@/lib/theme/geometry')>();
  return {
    ...geometry,
    stageStyle: (theme: Parameters<typeof geometry.stageStyle>[0]) => {
      if (theme?.id === 'unreadable') throw new TypeError('cannot style this theme');
      return geometry.stageStyle(theme);
    },
    elementFontPx: (...args: Parameters<typeof geometry.elementFontPx>) => {
      if (versesFail.on && args[1] === 'verse') throw new RangeError('cannot size this verse');
      return geometry.elementFontPx(...args);
    },
  };
});

beforeEach(() => {
  versesFail.on = false;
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

  it('draws what comes while the theme keeps failing as it draws without a theme: new verses, a clear', () => {
    history.replaceState(null, '', '/display/?session=ABC234');
    const view = render(<DisplayPage />);
    const send = openLastSocket();
    const root = () => view.container.querySelector<HTMLElement>('[data-page="display"]')!;
    send(JSON.stringify({ type: 'theme', theme: { id: 'plain', name: 'y', background: '#123456' } }));
    send(verseFrame('In the beginning'));
    expect(root().style.backgroundColor).toBe('rgb(18, 52, 86)');

    send(JSON.stringify({ type: 'theme', theme: { id: 'unreadable', name: 'x', background: '#654321' } }));
    send(verseFrame('Jesus wept'));
    expect(verseShown(view.container)).toBe('Jesus wept');
    expect(root().style.backgroundColor).toBe('');
    send(JSON.stringify({ type: 'display_clear' }));
    expect(verseShown(view.container)).toBeNull();
    expect(root().querySelector('[data-watermark]')).not.toBeNull();
    send(verseFrame('Rejoice evermore'));
    expect(verseShown(view.container)).toBe('Rejoice evermore');
    view.unmount();
  });

  it('when no frame with a verse can be drawn, not even the last one drawn, shows the plain look with the watermark and keeps its socket', () => {
    history.replaceState(null, '', '/display/?session=ABC234');
    const close = vi.spyOn(FakeSocket.prototype, 'close');
    const view = render(<DisplayPage />);
    const send = openLastSocket();
    const root = () => view.container.querySelector<HTMLElement>('[data-page="display"]')!;
    send(JSON.stringify({ type: 'theme', theme: { id: 'plain', name: 'y', background: '#123456' } }));
    send(verseFrame('In the beginning'));
    expect(verseShown(view.container)).toBe('In the beginning');

    versesFail.on = true;
    send(verseFrame('Jesus wept'));
    expect(verseShown(view.container)).toBeNull();
    expect(root().querySelector('[data-watermark]')).not.toBeNull();
    expect(root().style.backgroundColor).toBe('');
    expect(close).not.toHaveBeenCalled();

    versesFail.on = false;
    send(verseFrame('Rejoice evermore'));
    expect(verseShown(view.container)).toBe('Rejoice evermore');
    expect(root().style.backgroundColor).toBe('rgb(18, 52, 86)');
    view.unmount();
  });
});
