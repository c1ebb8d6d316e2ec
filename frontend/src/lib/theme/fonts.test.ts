import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

async function freshFonts() {
  vi.resetModules();
  return import('./fonts');
}

describe('registerCustomFont', () => {
  beforeEach(() => {
    document.head.innerHTML = '';
  });
  afterEach(() => vi.unstubAllGlobals());

  it('uses the FontFace API once per family, with the address escaped', async () => {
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
    const { registerCustomFont } = await freshFonts();
    registerCustomFont({ family: 'Brand', url: 'http://h/a.woff2") ; } body{display:none} x{src:url("' });
    registerCustomFont({ family: 'Brand', url: 'http://h/other.woff2' });
    registerCustomFont({ family: '', url: 'http://h/x' });
    registerCustomFont(null);
    expect(faces).toEqual([
      { family: 'Brand', source: 'url("http://h/a.woff2\\") ; } body{display:none} x{src:url(\\"")', display: 'swap' },
    ]);
    expect(add).toHaveBeenCalledTimes(1);
    expect(document.head.querySelectorAll('style')).toHaveLength(0);
  });

  it('without FontFace, writes one escaped rule whose quotes cannot be closed', async () => {
    vi.stubGlobal('FontFace', undefined);
    const { registerCustomFont } = await freshFonts();
    registerCustomFont({ family: "Evil'}body{display:none}", url: 'a.woff") } * { color: red } @font-face { src: url("' });
    registerCustomFont({ family: "Evil'}body{display:none}", url: 'b.woff' });
    const styles = document.head.querySelectorAll('style');
    expect(styles).toHaveLength(1);
    const sheet = document.createElement('style');
    sheet.textContent = styles[0].textContent;
    document.head.appendChild(sheet);
    const rules = Array.from(sheet.sheet!.cssRules);
    expect(rules).toHaveLength(1);
    expect(rules.every((r) => r.constructor.name === 'CSSFontFaceRule')).toBe(true);
  });
});
