/**
 * A layout of the verse body for page tests in jsdom, which lays nothing out: the body's text
 * wraps in its box at its font size, as the engine's fit sees it, so the fit searches and
 * remembers as it does in a browser. Like the engine, it draws no text above a largest size.
 */
import { vi } from 'vitest';

/** The largest font size the engine draws (Chromium's: asked for more, it lays out at this). */
export const ENGINE_MAX_FONT_PX = 10_000;
/** A character's advance per pixel of size, and the line height where the body sets none. */
const ADVANCE = 0.55;
const LINE_HEIGHT = 1.4;

const px = (v: string): number | null => (/^-?[\d.e+]+px$/i.test(v) ? parseFloat(v) : null);
const isBody = (el: Element): el is HTMLElement => el instanceof HTMLElement && el.hasAttribute('data-verse-body');
const isBox = (el: Element): el is HTMLElement =>
  el instanceof HTMLElement && el.firstElementChild !== null && isBody(el.firstElementChild);

// jsdom's own measures, taken before any test replaces them (a second call replaces them again).
const original = (key: 'scrollHeight' | 'scrollWidth' | 'clientHeight' | 'clientWidth') =>
  Object.getOwnPropertyDescriptor(Element.prototype, key)!.get!;
const scrollHeight = original('scrollHeight');
const scrollWidth = original('scrollWidth');
const clientHeight = original('clientHeight');
const clientWidth = original('clientWidth');
const computed = window.getComputedStyle.bind(window);

/** The body's size as drawn, its line height and how its text fills its box. */
function measure(body: HTMLElement) {
  const box = body.parentElement!;
  const asked = px(body.style.fontSize) ?? 16;
  const size = Math.min(asked, ENGINE_MAX_FONT_PX);
  const factor = Number(body.style.lineHeight);
  const lineHeight = (Number.isFinite(factor) && factor > 0 ? factor : LINE_HEIGHT) * size;
  const boxWidth = px(box.style.width) ?? 1728;
  const chars = (body.textContent ?? '').length;
  const lines = chars === 0 ? 0 : Math.max(1, Math.ceil((chars * ADVANCE * size) / boxWidth));
  const textHeight = Math.round(lines * lineHeight);
  const fixed = px(box.style.height);
  const boxHeight = fixed ?? Math.min(textHeight, px(box.style.maxHeight) ?? 900);
  return { size, lineHeight, boxWidth, boxHeight, textHeight };
}

/**
 * Lays verse bodies out until the test ends (the spies are restored after each test). Gives the
 * number of layouts of a verse body so far: each read of its scroll height is one.
 */
export function layOutVerseBodies(): { layouts: () => number } {
  let layouts = 0;
  vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
    if (!isBody(this)) return scrollHeight.call(this);
    layouts++;
    return measure(this).textHeight;
  });
  vi.spyOn(Element.prototype, 'scrollWidth', 'get').mockImplementation(function (this: Element) {
    return isBody(this) ? measure(this).boxWidth : scrollWidth.call(this);
  });
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
    return isBox(this) ? measure(this.firstElementChild as HTMLElement).boxHeight : clientHeight.call(this);
  });
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockImplementation(function (this: Element) {
    return isBox(this) ? measure(this.firstElementChild as HTMLElement).boxWidth : clientWidth.call(this);
  });
  vi.spyOn(window, 'getComputedStyle').mockImplementation((el: Element, pseudo?: string | null) => {
    const style = computed(el, pseudo);
    if (!isBody(el)) return style;
    const m = measure(el);
    const drawn: Record<string, string> = { fontSize: `${m.size}px`, lineHeight: `${m.lineHeight}px` };
    return new Proxy(style, { get: (target, key) => (typeof key === 'string' && key in drawn ? drawn[key] : Reflect.get(target, key)) });
  });
  return { layouts: () => layouts };
}
