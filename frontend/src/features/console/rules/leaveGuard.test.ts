import { describe, expect, it } from 'vitest';
import { interceptedDestination, leaveAddress, withTrailingSlash, type LinkClick } from './leaveGuard';

describe('leave guard link rules', () => {
  const here = { href: 'http://app.test/control/?session=AB' };
  const click = (href: string | null, over: Partial<LinkClick> = {}): LinkClick => ({
    button: 0,
    modified: false,
    defaultPrevented: false,
    href,
    download: false,
    target: null,
    ...over,
  });

  it.each([
    ['/library', {}, '/library'],
    ['/library?id=4#top', {}, '/library?id=4#top'],
    ['#section', {}, null],
    ['/control/?session=AB#x', {}, null],
    ['https://elsewhere.test/', {}, null],
    ['mailto:a@b.c', {}, null],
    ['/file.csv', { download: true }, null],
    ['/library', { target: '_blank' }, null],
    ['/library', { target: '_self' }, '/library'],
    ['/library', { button: 1 }, null],
    ['/library', { modified: true }, null],
    ['/library', { defaultPrevented: true }, null],
    ['', {}, null],
  ] as const)('%s %j → %s', (href, over, expected) => expect(interceptedDestination(click(href, over), here)).toBe(expected));

  it.each([
    ['/library?id=42', '/library/?id=42'],
    ['/library', '/library/'],
    ['/library/', '/library/'],
    ['/logo.png', '/logo.png'],
    ['/library#x', '/library/#x'],
  ])('loads %s as %s', (dest, loaded) => expect(withTrailingSlash(dest)).toBe(loaded));

  it.each([
    ['the app scheme: own pages', 'app://localhost/control/', '/library', '/library'],
    ['the app scheme: another host', 'app://localhost/control/', 'app://other/library', null],
    ['the app scheme: an http link', 'app://localhost/control/', 'http://localhost/library', null],
    ['another port', 'http://app.test:8080/control/', 'http://app.test:9090/library', null],
    ['a script address', 'http://app.test/control/', 'javascript:alert(1)', null],
  ])('%s: %s + %s → %s', (_n, page, href, expected) => expect(interceptedDestination(click(href), { href: page })).toBe(expected));

  it.each([
    ['http://app.test/control/', '/library?id=4', 'http://app.test/library/?id=4'],
    ['app://localhost/control/', '/library', 'app://localhost/library/'],
    ['http://app.test/control/', '//evil.test/x', 'http://app.test//evil.test/x/'],
  ])('leaving %s for %s loads %s, never another origin', (page, dest, loaded) => expect(leaveAddress(dest, { href: page })).toBe(loaded));
});
