import { describe, expect, it } from 'vitest';
import { parseBackground } from './cssBackground';

describe('background shorthand split into layers and a colour', () => {
  it.each([
    ['a colour', '#123456', { layers: [], color: '#123456' }],
    ['a colour function', 'rgba(0, 0, 0, 0.5)', { layers: [], color: 'rgba(0, 0, 0, 0.5)' }],
    ['a gradient', 'linear-gradient(180deg, #0b1d3a 0%, #1e3a8a 100%)', { layers: [{ image: 'linear-gradient(180deg, #0b1d3a 0%, #1e3a8a 100%)' }], color: '' }],
    ['a gradient list ending in a colour', 'linear-gradient(#000, transparent), radial-gradient(circle, red, blue), #123456', {
      layers: [{ image: 'linear-gradient(#000, transparent)' }, { image: 'radial-gradient(circle, red, blue)' }],
      color: '#123456',
    }],
    ['the colour before the image in the last layer', 'red linear-gradient(#000, #fff)', { layers: [{ image: 'linear-gradient(#000, #fff)' }], color: 'red' }],
    ['position, size, repeat, attachment and boxes', "url('a b.png') right 10px top / 50% auto no-repeat fixed padding-box content-box, #000", {
      layers: [{ image: "url('a b.png')", position: 'right 10px top', size: '50% auto', repeat: 'no-repeat', attachment: 'fixed', origin: 'padding-box', clip: 'content-box' }],
      color: '#000',
    }],
    ['a size glued to its slash', 'center/cover url(x.png)', { layers: [{ image: 'url(x.png)', position: 'center', size: 'cover' }], color: '' }],
    ['a layer without an image', 'center no-repeat, blue', { layers: [{ image: 'none', position: 'center', repeat: 'no-repeat' }], color: 'blue' }],
    ['a comma inside a quoted address', 'url("a,b.png"), #fff', { layers: [{ image: 'url("a,b.png")' }], color: '#fff' }],
    // Images by other functions than gradients and addresses are images too, not colours.
    ['an old-style gradient over a colour', '-webkit-gradient(linear, left top, left bottom, from(#000), to(#fff)) #111', {
      layers: [{ image: '-webkit-gradient(linear, left top, left bottom, from(#000), to(#fff))' }],
      color: '#111',
    }],
    ['a cross-fade by its old name over a colour', '-webkit-cross-fade(url(a.png), url(b.png), 50%) #222', {
      layers: [{ image: '-webkit-cross-fade(url(a.png), url(b.png), 50%)' }],
      color: '#222',
    }],
    ['a painted image', 'paint(checker) center / 20px 20px', { layers: [{ image: 'paint(checker)', position: 'center', size: '20px 20px' }], color: '' }],
  ])('%s', (_n, value, parsed) => {
    expect(parseBackground(value)).toEqual(parsed);
  });

  it.each([
    ['a colour before the last layer', '#123456, linear-gradient(#000, #fff)'],
    ['two colours', 'red blue'],
    ['an empty layer', 'linear-gradient(#000, #fff), , #000'],
    ['a slash without a size', 'center / url(x.png)'],
    ['a slash without a position', '/ cover url(x.png)'],
  ])('%s is no background', (_n, value) => {
    expect(parseBackground(value)).toBeNull();
  });
});
