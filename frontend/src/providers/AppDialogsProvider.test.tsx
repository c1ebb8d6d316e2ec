import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { AppDialogsProvider, useAppDialogs } from './AppDialogsProvider';
import type { AppDialogComponents } from './AppDialogsProvider';

// Stand-in dialogs that show the props the provider hands them.
const dialogs: AppDialogComponents = {
  settings: ({ open, initialTab, sessionId }) =>
    open ? <div data-testid="settings">{`${initialTab ?? '-'} ${sessionId ?? '-'}`}</div> : null,
  help: ({ open, initialSection }) => (open ? <div data-testid="help">{initialSection}</div> : null),
  outputs: ({ open, focusChannelId }) =>
    open ? <div data-testid="outputs">{focusChannelId ?? '-'}</div> : null,
  design: ({ open, initialThemeId, onOpenChange }) =>
    open ? (
      <button data-testid="design" onClick={() => onOpenChange(false)}>
        {initialThemeId ?? '-'}
      </button>
    ) : null,
};

let api: ReturnType<typeof useAppDialogs>;
function Probe() {
  api = useAppDialogs();
  return null;
}
const text = (id: string) => screen.queryByTestId(id)?.textContent ?? null;

describe('AppDialogsProvider', () => {
  beforeEach(() => {
    render(<AppDialogsProvider dialogs={dialogs}><Probe /></AppDialogsProvider>);
  });

  it('opens settings on a tab with the session id, and the Output Center for the "outputs" tab', () => {
    act(() => api.setSessionId('ABC234'));
    act(() => api.openSettings('audio'));
    expect(text('settings')).toBe('audio ABC234');
    act(() => api.openSettings('outputs'));
    expect(text('outputs')).toBe('-');
  });

  it('opens help on "ndi-obs" unless a section is given', () => {
    act(() => api.openHelp());
    expect(text('help')).toBe('ndi-obs');
    act(() => api.openHelp('osc'));
    expect(text('help')).toBe('osc');
  });

  it('reopens the Output Center when a designer opened from it closes, then forgets', () => {
    act(() => api.openOutputs('ch-2'));
    act(() => api.openDesign({ themeId: 'preset-1', returnTo: 'outputs' }));
    expect(text('design')).toBe('preset-1');
    act(() => screen.getByTestId('design').click());
    expect(text('design')).toBeNull();
    expect(text('outputs')).toBe('-');

    act(() => api.openDesign());
    expect(text('design')).toBe('-');
  });

  it('does not reopen anything for a designer opened elsewhere', () => {
    act(() => api.openDesign({ themeId: 't' }));
    act(() => screen.getByTestId('design').click());
    expect(text('outputs')).toBeNull();
  });
});

describe('useAppDialogs without a provider', () => {
  it('has inert actions and no session', () => {
    render(<Probe />);
    expect(api.sessionId).toBeNull();
    expect(() => api.openSettings('audio')).not.toThrow();
  });
});
