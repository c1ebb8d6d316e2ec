import { expect, it } from 'vitest';
import { activeSectionAt } from './scrollSpy';

it.each([
  ['the last heading at most 96 px down wins', [['a', -300], ['b', -10], ['c', 96], ['d', 97]], 'c'],
  ['headings after the first one below the line are not looked at', [['a', 0], ['b', 200], ['c', 50]], 'a'],
  ['a section with two headings stays active between them', [['audio-devices', -400], ['audio-devices', 40], ['uninstall', 300]], 'audio-devices'],
  ['no heading above the line keeps the active section', [['a', 120]], null],
] as const)('%s', (_label, rows, expected) => {
  expect(activeSectionAt(rows.map(([section, top]) => ({ section, top })))).toBe(expected);
});
