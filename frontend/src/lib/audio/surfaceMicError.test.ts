import { beforeEach, describe, expect, it, vi } from 'vitest';

const toast = { error: vi.fn(), warning: vi.fn() };
vi.mock('@/lib/toast', () => ({ toast }));
const shell = { inside: false, mac: false, openMicrophoneSettings: vi.fn(), relaunchApp: vi.fn() };
vi.mock('../shell', () => ({
  isInsideShell: () => shell.inside,
  isMacDesktopShell: () => shell.mac,
  openMicrophoneSettings: () => shell.openMicrophoneSettings(),
  relaunchApp: () => shell.relaunchApp(),
}));
const { surfaceMicError } = await import('./surfaceMicError');
const { micErrorMessage } = await import('./micErrors');

beforeEach(() => {
  toast.error.mockClear();
  Object.assign(shell, { inside: false, mac: false });
});

describe('surfaceMicError', () => {
  it('inside the shell on a Mac, "denied" stays until closed and offers the settings and a relaunch', () => {
    Object.assign(shell, { inside: true, mac: true });
    surfaceMicError('denied', { onRetry: vi.fn() });
    const [title, options] = toast.error.mock.calls[0];
    expect(title).toBe('Microphone access is blocked.');
    expect(options).toMatchObject({ id: 'mic-error', duration: Infinity, action: { label: 'Open Settings' }, cancel: { label: 'Relaunch' } });
    expect(options.description).toContain('System Settings → Privacy & Security → Microphone');
    options.action.onClick();
    options.cancel.onClick();
    expect(shell.openMicrophoneSettings).toHaveBeenCalledOnce();
    expect(shell.relaunchApp).toHaveBeenCalledOnce();
  });

  // Elsewhere: the kind's message for 10 s; "Try again" only for kinds a retry can mend, and only with a retry.
  it.each([
    ['denied', true, false, true],
    ['denied', true, true, true], // inside the shell, but not on a Mac
    ['notfound', true, false, true],
    ['inuse', true, false, true],
    ['unavailable', true, false, false],
    ['other', true, false, false],
    ['notfound', false, false, false],
  ] as const)('%s (retry given: %s, in the shell: %s) offers "Try again": %s', (kind, withRetry, inside, offered) => {
    shell.inside = inside;
    const onRetry = vi.fn();
    surfaceMicError(kind, withRetry ? { onRetry } : {});
    const [title, options] = toast.error.mock.calls[0];
    expect(title).toBe(micErrorMessage(kind));
    expect(options).toMatchObject({ id: 'mic-error', duration: 10000 });
    expect(options.action?.label).toBe(offered ? 'Try again' : undefined);
    options.action?.onClick();
    expect(onRetry).toHaveBeenCalledTimes(offered ? 1 : 0);
  });
});
