import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { stageStyle } from './geometry';
import type { ThemePreset } from './types';

const theme = (t: Partial<ThemePreset>): ThemePreset => ({ id: 't', name: 't', ...t });

// Two variants of each kind of background, so a change can stay within a kind (the colour of a
// colour + image theme changed, the image kept) or move to another.
const KINDS: Record<string, [Partial<ThemePreset>, Partial<ThemePreset>]> = {
  colour: [{ background: '#112233' }, { background: '#445566' }],
  gradient: [{ background: 'linear-gradient(#000, #fff)' }, { background: 'radial-gradient(#f00, #00f)' }],
  image: [{ background_image: '/api/assets/1/a.png' }, { background_image: '/api/assets/2/b.png' }],
  'colour + image': [
    { background: '#112233', background_image: '/api/assets/1/a.png' },
    { background: '#445566', background_image: '/api/assets/1/a.png' },
  ],
  'gradient + image': [
    { background: 'linear-gradient(#000, #fff)', background_image: '/api/assets/1/a.png' },
    { background: 'radial-gradient(#f00, #00f)', background_image: '/api/assets/1/a.png' },
  ],
  'layers over a colour + image': [
    { background: 'linear-gradient(#000, #fff), #123456', background_image: '/api/assets/1/a.png' },
    { background: 'radial-gradient(#f00, #00f) center / 50% 50% no-repeat, #654321', background_image: '/api/assets/1/a.png' },
  ],
};
const LONGHANDS = ['backgroundColor', 'backgroundImage', 'backgroundSize', 'backgroundPosition', 'backgroundRepeat'] as const;
const painted = (el: HTMLElement) => Object.fromEntries(LONGHANDS.map((k) => [k, el.style[k]]));
const drawn = (t: Partial<ThemePreset>) => {
  const { container, rerender, unmount } = render(<div style={stageStyle(theme(t))} />);
  return { el: container.firstChild as HTMLElement, rerender: (n: Partial<ThemePreset>) => rerender(<div style={stageStyle(theme(n))} />), unmount };
};

describe('stage background after a theme change', () => {
  const rows = Object.entries(KINDS).flatMap(([from, [a]]) =>
    Object.entries(KINDS).map(([to, [b, b2]]) => [from, to, a, from === to ? b2 : b] as const),
  );
  it.each(rows)('%s changed to %s draws what a fresh stage draws', (_from, _to, before, after) => {
    const fresh = drawn(after);
    const expected = painted(fresh.el);
    fresh.unmount();
    const changed = drawn(before);
    changed.rerender(after);
    expect(painted(changed.el)).toEqual(expected);
    if (after.background_image) expect(changed.el.style.backgroundImage).toContain(after.background_image);
  });

  it.each([
    ['a colour hides the default look', KINDS.colour[0], { backgroundColor: 'rgb(17, 34, 51)', backgroundImage: 'none' }],
    ['a gradient fills the stage over no colour', KINDS.gradient[0], { backgroundColor: 'transparent', backgroundImage: 'linear-gradient(rgb(0, 0, 0), rgb(255, 255, 255))', backgroundSize: 'auto', backgroundRepeat: 'repeat' }],
    ['a gradient list ending in a colour draws both', { background: 'linear-gradient(90deg, #000 0%, transparent 100%), #123456' }, { backgroundColor: 'rgb(18, 52, 86)', backgroundImage: 'linear-gradient(90deg, rgb(0, 0, 0) 0%, transparent 100%)' }],
    ['each layer keeps its own size, position and repeat; the image takes its own', KINDS['layers over a colour + image'][1], {
      backgroundColor: 'rgb(101, 67, 33)',
      backgroundImage: 'url("/api/assets/1/a.png"), radial-gradient(rgb(255, 0, 0), rgb(0, 0, 255))',
      backgroundSize: 'cover, 50% 50%',
      backgroundPosition: 'center center, center center',
      backgroundRepeat: 'no-repeat, no-repeat',
    }],
    ['the image lies over the gradient', KINDS['gradient + image'][0], { backgroundImage: 'url("/api/assets/1/a.png"), linear-gradient(rgb(0, 0, 0), rgb(255, 255, 255))' }],
    ['an image alone keeps the default colour beneath', KINDS.image[0], { backgroundColor: '', backgroundImage: 'url("/api/assets/1/a.png")' }],
  ])('%s', (_n, t, expected) => {
    expect(painted(drawn(t).el)).toMatchObject(expected);
  });
});
