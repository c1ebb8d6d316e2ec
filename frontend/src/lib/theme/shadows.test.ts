import { describe, expect, it } from 'vitest';
import { matchShadowPreset, parseShadow, serializeShadow } from './shadows';

describe('parseShadow', () => {
  it.each([
    ['0 2px 8px rgba(0,0,0,0.9)', { x: 0, y: 2, blur: 8, r: 0, g: 0, b: 0, a: 0.9 }],
    ['  -1.5PX 2 0 RGB( 255 , 10, 3 ) ', { x: -1.5, y: 2, blur: 0, r: 255, g: 10, b: 3, a: 1 }],
    ['0 0 12px rgba(255,255,255,.6)', { x: 0, y: 0, blur: 12, r: 255, g: 255, b: 255, a: 0.6 }],
  ])('%j', (text, out) => {
    expect(parseShadow(text)).toEqual(out);
  });

  it.each([
    '0 2px 8px #000',
    '0 2px 8px black',
    '0 2px 8px rgba(0,0,0,1), 0 0 2px rgba(0,0,0,1)',
    '0 2em 8px rgba(0,0,0,1)',
    'rgba(0,0,0,1) 0 2px 8px',
    '0 2px -8px rgba(0,0,0,1)',
    '',
  ])('rejects %j', (text) => {
    expect(parseShadow(text)).toBeNull();
  });

  it('serialises back with the alpha clamped', () => {
    expect(serializeShadow({ x: 0, y: 2, blur: 8, r: 0, g: 0, b: 0, a: 0.9 })).toBe('0px 2px 8px rgba(0,0,0,0.9)');
    expect(serializeShadow({ x: 1, y: 1, blur: 1, r: 1, g: 2, b: 3, a: 4 })).toBe('1px 1px 1px rgba(1,2,3,1)');
  });

  it.each([
    [null, 'none'],
    [undefined, null],
    ['0 2px 8px rgba(0,0,0,0.9)', 'strong'],
    ['0 2px 8px rgba(0,0,0,0.91)', null],
  ])('matchShadowPreset(%j) = %j', (text, key) => {
    expect(matchShadowPreset(text as string | null | undefined)).toBe(key);
  });
});
