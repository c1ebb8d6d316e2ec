import { expect, it } from 'vitest';
import { activeSectionAt, headingScrollTop } from './scrollSpy';

it.each([
  ['the last heading at most 96 px down wins', [['a', -300], ['b', -10], ['c', 96], ['d', 97]], 'c'],
  ['headings after the first one below the line are not looked at', [['a', 0], ['b', 200], ['c', 50]], 'a'],
  ['a section with two headings stays active between them', [['audio-devices', -400], ['audio-devices', 40], ['uninstall', 300]], 'audio-devices'],
  ['no heading above the line keeps the active section', [['a', 120]], null],
] as const)('%s', (_label, rows, expected) => {
  expect(activeSectionAt(rows.map(([section, top]) => ({ section, top })))).toBe(expected);
});

it.each([
  ['settled dialog', 2500, 100, 640, 640, 0, 2400],
  ['measured at 96 % scale during the entrance', 112.8 + 2400 * 0.96, 112.8, 640 * 0.96, 640, 0, 2400],
  ['already scrolled', 300, 100, 640, 640, 1000, 1200],
  ['a scroller not laid out yet counts as unscaled', 500, 100, 0, 0, 0, 400],
])('jump target: %s', (_label, headingTop, scrollerTop, drawn, layout, scrollTop, expected) => {
  expect(headingScrollTop(headingTop, scrollerTop, drawn, layout, scrollTop)).toBe(expected);
});
