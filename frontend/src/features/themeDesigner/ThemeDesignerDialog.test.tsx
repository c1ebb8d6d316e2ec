import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { stubResizeObserver } from '@/test/resizeObserver';
import * as program from '@/lib/theme/program';
import { loadPresets, savePreset } from '@/lib/theme/store';
import * as stageModule from './canvas/Stage';
import * as headerModule from './HeaderBar';
import * as promptModule from './UnsavedChangesDialog';
import * as usageModule from './UsagePopover';
import { ThemeDesignerDialog } from './ThemeDesignerDialog';

vi.mock('@/lib/toast', () => ({ toast: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }) }));

beforeEach(() => {
  localStorage.clear();
  stubResizeObserver();
});

// The whole designer renders in each step; a busy machine needs more than the default time.
const SLOW = 90_000;

const designer = (themeId: string | null, request: number) => (
  <ThemeDesignerDialog open onOpenChange={() => {}} lastVerse={null} sessionId={null} initialThemeId={themeId} themeRequest={request} />
);
const nameField = () => screen.getByLabelText('Theme name') as HTMLInputElement;

describe('a theme asked for while the designer is open', () => {
  it('is opened, through the unsaved-changes question when the draft has edits', () => {
    savePreset({ id: 'preset-a', name: 'Alpha' });
    savePreset({ id: 'preset-b', name: 'Beta' });
    const view = render(designer('preset-a', 1));
    expect(nameField().value).toBe('Alpha');

    view.rerender(designer('preset-b', 2));
    expect(nameField().value).toBe('Beta');

    fireEvent.change(nameField(), { target: { value: 'Beta edited' } });
    view.rerender(designer('preset-a', 3));
    expect(nameField().value).toBe('Beta edited');
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Discard' })));
    expect(nameField().value).toBe('Alpha');

    // The same theme asked for again after another was loaded.
    view.rerender(designer('preset-b', 4));
    view.rerender(designer('preset-b', 5));
    expect(nameField().value).toBe('Beta');
  }, SLOW);
});

describe('"Save" in the unsaved-changes question', () => {
  it('runs the waiting action as soon as the theme is stored, while publishing goes on', () => {
    vi.spyOn(program, 'publishTheme').mockReturnValue(new Promise(() => {}));
    savePreset({ id: 'preset-a', name: 'Alpha' });
    savePreset({ id: 'preset-b', name: 'Beta' });
    const view = render(designer('preset-a', 1));
    fireEvent.change(nameField(), { target: { value: 'Alpha edited' } });
    view.rerender(designer('preset-b', 2));
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(nameField().value).toBe('Beta');
    expect(loadPresets().map((p) => p.name)).toEqual(['Beta', 'Alpha edited']);
  }, SLOW);
});

describe('a designer that throws while drawing', () => {
  it('keeps the draft and its history: Undo brings the panels back with the edit before', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    savePreset({ id: 'preset-a', name: 'Alpha' });
    render(designer('preset-a', 1));
    const canvas = vi.spyOn(stageModule, 'Stage');
    canvas.mockImplementation((props) => {
      if (props.draft.name === 'Boom') throw new Error('cannot draw Boom');
      return <div />;
    });
    fireEvent.change(nameField(), { target: { value: 'Boom' } });
    expect(screen.getByRole('alert')).toHaveTextContent('The designer could not draw this theme');
    expect(screen.getByRole('alert')).toHaveTextContent('cannot draw Boom');
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(nameField().value).toBe('Alpha');
  }, SLOW);

  const boom = (): never => {
    throw new Error('cannot draw this');
  };
  it.each([
    ['the header', () => vi.spyOn(headerModule, 'HeaderBar').mockImplementation((p) => (p.isDirty ? boom() : <header />)), 'Try again', false],
    ['the usage popover', () => vi.spyOn(usageModule, 'UsagePopover').mockImplementation((p) => (p.isDirty ? boom() : <span />)), 'Usage unavailable', false],
    ['the unsaved-changes question', () => vi.spyOn(promptModule, 'UnsavedChangesDialog').mockImplementation((p) => (p.open ? boom() : <span />)), 'OK', true],
  ])('an error drawing %s keeps the draft, which can then be saved', (_part, breakIt, recover, ask) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    savePreset({ id: 'preset-a', name: 'Alpha' });
    savePreset({ id: 'preset-b', name: 'Beta' });
    const view = render(designer('preset-a', 1));
    const broken = breakIt();
    fireEvent.change(nameField(), { target: { value: 'Alpha edited' } });
    // Another theme asked for: the question about the edit comes up.
    if (ask) view.rerender(designer('preset-b', 2));
    expect(nameField().value).toBe('Alpha edited');
    broken.mockRestore();
    fireEvent.click(screen.getByRole('button', { name: recover }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(loadPresets().map((p) => p.name)).toEqual(['Beta', 'Alpha edited']);
  }, SLOW);
});
