import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseTheme } from '../service/theme';
import { elementFontPx } from './geometry';
import type { ThemePreset } from './types';

async function freshFonts() {
  vi.resetModules();
  return import('./fonts');
}

describe('registerCustomFont', () => {
  beforeEach(() => {
    document.head.innerHTML = '';
  });
  afterEach(() => vi.unstubAllGlobals());

  it('uses the FontFace API once per source, each under a family name of its own, with the address escaped', async () => {
    const faces: { family: string; source: string; display?: string }[] = [];
    class FakeFontFace {
      constructor(public family: string, public source: string, d: { display?: string }) {
        faces.push({ family, source, display: d.display });
      }
      load() {
        return Promise.resolve(this);
      }
    }
    vi.stubGlobal('FontFace', FakeFontFace);
    const add = vi.fn();
    Object.defineProperty(document, 'fonts', { value: { add }, configurable: true });
    const { fontFaceName, registerCustomFont } = await freshFonts();
    const evil = { family: 'Brand', url: 'http://h/a.woff2") ; } body{display:none} x{src:url("' };
    const other = { family: 'Brand', url: 'http://h/other.woff2' };
    registerCustomFont(evil);
    registerCustomFont(other);
    registerCustomFont({ ...other });
    registerCustomFont({ family: '', url: 'http://h/x' });
    registerCustomFont(null);
    expect(faces).toEqual([
      { family: fontFaceName(evil), source: 'url("http://h/a.woff2\\") ; } body{display:none} x{src:url(\\"")', display: 'swap' },
      { family: fontFaceName(other), source: 'url("http://h/other.woff2")', display: 'swap' },
    ]);
    expect(fontFaceName(evil)).toMatch(/^Brand [0-9a-z]+$/);
    expect(fontFaceName(evil)).not.toBe(fontFaceName(other));
    expect(add).toHaveBeenCalledTimes(2);
    expect(document.head.querySelectorAll('style')).toHaveLength(0);
  });

  it('without FontFace, writes one escaped rule per source whose quotes cannot be closed', async () => {
    vi.stubGlobal('FontFace', undefined);
    const { registerCustomFont } = await freshFonts();
    const evil = { family: "Evil'}body{display:none}", url: 'a.woff") } * { color: red } @font-face { src: url("' };
    registerCustomFont(evil);
    registerCustomFont({ ...evil });
    registerCustomFont({ family: evil.family, url: 'b.woff' });
    const styles = document.head.querySelectorAll('style');
    expect(styles).toHaveLength(2);
    const sheet = document.createElement('style');
    sheet.textContent = [...styles].map((st) => st.textContent).join('\n');
    document.head.appendChild(sheet);
    const rules = Array.from(sheet.sheet!.cssRules);
    expect(rules).toHaveLength(2);
    expect(rules.every((r) => r.constructor.name === 'CSSFontFaceRule')).toBe(true);
  });
});

describe('withFontFaces', () => {
  const font = { family: 'Brand', url: 'http://h/brand.woff2' };
  it.each([
    ['the theme font', { font_family: 'Brand' }, { font_family: 'FACE' }],
    ['a quoted entry of a list', { font_family: '"Brand", Georgia, serif' }, { font_family: 'FACE, Georgia, serif' }],
    [
      'element fonts, others left alone',
      { font_family: 'inherit', elements: { verse: { font_family: 'Brand' }, reference: { font_family: 'Georgia' } } },
      { font_family: 'inherit', elements: { verse: { font_family: 'FACE' }, reference: { font_family: 'Georgia' } } },
    ],
  ])('points %s at the registered face', async (_n, theme, drawn) => {
    const { fontFaceName, withFontFaces } = await freshFonts();
    const face = `"${fontFaceName(font)}"`;
    const out = withFontFaces({ id: 't', name: 't', custom_font: font, ...theme });
    expect(out).toMatchObject(JSON.parse(JSON.stringify(drawn).split('FACE').join(JSON.stringify(face).slice(1, -1))));
  });

  it('returns a theme without an uploaded font as it is', async () => {
    const { withFontFaces } = await freshFonts();
    const plain = { id: 't', name: 't', font_family: 'Brand', custom_font: null };
    expect(withFontFaces(plain)).toBe(plain);
    expect(withFontFaces(null)).toBeNull();
  });

  it('leaves families that are not text as they are, instead of failing the frame', async () => {
    const { withFontFaces } = await freshFonts();
    const odd = { id: 't', name: 't', custom_font: font, font_family: 5, elements: { verse: { font_family: ['Brand'] } } } as unknown as ThemePreset;
    expect(withFontFaces(odd)).toBe(odd);
  });

  it('keeps a field named "__proto__" of the elements a plain field of the copy', async () => {
    const { fontFaceName, withFontFaces } = await freshFonts();
    const theme = parseTheme(
      JSON.parse(
        '{"id":"t","verse_fit":"fixed","custom_font":{"family":"Brand","url":"http://h/brand.woff2"},' +
          '"elements":{"__proto__":{"verse":{"font_px":7,"color":"#ff0000"}},"reference":{"font_family":"Brand"}}}',
      ),
    )!;
    const out = withFontFaces(theme);
    expect(out).not.toBe(theme);
    expect(Object.getPrototypeOf(out.elements)).toBe(Object.prototype);
    expect(out.elements!.verse).toBeUndefined();
    expect(out.elements!.reference!.font_family).toBe(`"${fontFaceName(font)}"`);
    expect(Object.getOwnPropertyDescriptor(out.elements, '__proto__')?.value).toEqual({ verse: { font_px: 7, color: '#ff0000' } });
    expect(elementFontPx(out, 'verse')).toBe(96);
  });
});

describe('themes whose uploaded fonts share a family name', () => {
  it('are drawn with faces of their own', async () => {
    vi.resetModules();
    const { themeStageProps } = await import('@/components/stage/themeBinding');
    const theme = (id: string, url: string) => ({
      id,
      name: id,
      font_family: 'Brand',
      elements: { verse: { font_family: 'Brand' } },
      custom_font: { family: 'Brand', url },
    });
    const a = themeStageProps(theme('a', 'http://h/a.woff2'));
    const b = themeStageProps(theme('b', 'http://h/b.woff2'));
    expect(a.fontFamily).not.toBe(b.fontFamily);
    expect(a.elements?.verse?.font_family).toBe(a.fontFamily);
    expect(b.elements?.verse?.font_family).toBe(b.fontFamily);
  });
});
