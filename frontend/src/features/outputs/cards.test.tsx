import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { stubResizeObserver } from '@/test/resizeObserver';
import { toast } from '@/lib/toast';

const outputs = vi.hoisted(() => ({ share: { enabled: true, url_base: '' } }));

vi.mock('../../lib/outputs', async (original) => {
  const real = await original<typeof import('../../lib/outputs')>();
  return {
    ...real,
    useOutputs: () => ({
      ...real.useOutputs(),
      sessionId: 'SESS01',
      share: outputs.share,
      mainDisplayMonitor: 'window',
      mainDisplayBackground: true,
      setMainDisplayMonitor: () => {},
    }),
  };
});

const { MainDisplayCard } = await import('./MainDisplayCard');

beforeEach(() => {
  stubResizeObserver();
});

describe('presenting the main display outside the shell', () => {
  it.each([
    ['http://192.168.1.20:8000', 'http://192.168.1.20:8000/display/?session=SESS01'],
    ['HTTPS://venue.example', 'HTTPS://venue.example/display/?session=SESS01'],
    ['javascript:alert(1)//', null],
    ['file:///etc', null],
  ])('on the share address %s opens %s', async (base, opened) => {
    outputs.share = { enabled: true, url_base: base };
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const warn = vi.spyOn(toast, 'warning');
    render(<MainDisplayCard programPreset={null} />);
    fireEvent.click(screen.getByRole('button', { name: 'New Window' }));
    await vi.waitFor(() => expect(open.mock.calls.length + warn.mock.calls.length).toBe(1));
    if (opened) expect(open).toHaveBeenCalledWith(opened, 'veltrane-display-main');
    else expect(warn).toHaveBeenCalledWith('Display link not ready yet — try again in a moment.');
  });
});
