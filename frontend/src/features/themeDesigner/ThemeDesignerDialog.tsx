import { useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { ChevronLeftIcon, ChevronRightIcon, LockIcon } from 'lucide-react';
import { Dialog as DialogPrimitive } from 'radix-ui';
import { toast } from '@/lib/toast';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { ErrorBoundary } from '@/components/ui/error-boundary';
import { DialogDescription, DialogOverlay, DialogPortal, DialogTitle } from '@/components/ui/dialog';
import type { ScriptureVerse } from '@/lib/scripture';
import { getPresetById } from '@/lib/theme/store';
import type { ThemeElementKey, ThemePreset } from '@/lib/theme/types';
import type { ThemeDesignerDialogProps } from '@/providers/AppDialogsProvider';
import type { DesignTool } from './canvas/geometry';
import { useBackgroundChoice } from './backgroundChoice';
import { HeaderBar } from './HeaderBar';
import { LayersPanel } from './LayersPanel';
import { LibraryPanel } from './LibraryPanel';
import { isEmptySelection, useDesignerSelection } from './selection';
import { Stage } from './canvas/Stage';
import { Inspector } from './ThemeInspector';
import { UnsavedChangesDialog } from './UnsavedChangesDialog';
import { usePanelLayout } from './usePanelLayout';
import { UsagePopover } from './UsagePopover';
import { useThemeDraft } from './useThemeDraft';

type PendingAction = { type: 'load'; preset: ThemePreset } | { type: 'new'; source: ThemePreset | null } | { type: 'close' };

/** Whether the designer may close now; when not, it has asked the operator. */
type CloseGuard = () => boolean;

export function ThemeDesignerDialog({ open, onOpenChange, lastVerse, sessionId, initialThemeId, themeRequest }: ThemeDesignerDialogProps) {
  const guard = useRef<CloseGuard | null>(null);
  const mayClose = () => (guard.current ? guard.current() : true);
  return (
    <DialogPrimitive.Root open={open} onOpenChange={(o) => (o || mayClose()) && onOpenChange(o)}>
      <DialogPortal>
        <DialogOverlay />
        <DialogPrimitive.Content
          data-theme-designer=""
          className="fixed left-1/2 top-1/2 z-50 flex h-[92vh] w-[96vw] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl border border-border bg-background text-foreground shadow-2xl outline-none"
          onEscapeKeyDown={(e) => {
            // Closing: keep the press from reaching the console, which reads Escape as "clear the display".
            // Staying open: let it through to the canvas, which ends a drawing on Escape.
            if (mayClose()) e.stopPropagation();
            else e.preventDefault();
          }}
          onInteractOutside={(e) => {
            // Toasts (with their Undo / Duplicate actions) live outside the dialog but belong to it.
            const target = e.target instanceof Element ? e.target : null;
            if (target?.closest('[data-sonner-toaster]') || !mayClose()) e.preventDefault();
          }}
        >
          <DialogTitle className="sr-only">Theme Designer</DialogTitle>
          <DialogDescription className="sr-only">
            Design how scripture appears on the projection display — fonts, colours, background, per-element styling, and saved themes.
          </DialogDescription>
          <DesignerBody
            guard={guard}
            close={() => onOpenChange(false)}
            lastVerse={lastVerse}
            sessionId={sessionId}
            initialThemeId={initialThemeId}
            themeRequest={themeRequest ?? 0}
          />
        </DialogPrimitive.Content>
      </DialogPortal>
    </DialogPrimitive.Root>
  );
}

function DesignerBody({
  guard,
  close,
  lastVerse,
  sessionId,
  initialThemeId,
  themeRequest,
}: {
  guard: MutableRefObject<CloseGuard | null>;
  close: () => void;
  lastVerse: ScriptureVerse | null;
  sessionId: string | null;
  initialThemeId: string | null;
  themeRequest: number;
}) {
  const store = useThemeDraft(sessionId);
  const { draft, readonly, isDirty } = store;
  const { state: selectionState, selection } = useDesignerSelection();
  const [tool, setTool] = useState<DesignTool>('select');
  const [replayNonce, setReplayNonce] = useState(0);
  const [pending, setPending] = useState<PendingAction | null>(null);
  const [resizing, setResizing] = useState(false);
  const panels = usePanelLayout();
  const bodyRef = useRef<HTMLDivElement>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const background = useBackgroundChoice(draft, store.update);

  const clearSelection = selection.clear;
  const draftRef = useRef(draft);
  draftRef.current = draft;

  // Open the theme asked for: at once when the designer opens, through the unsaved-changes guard
  // when it is asked for while the designer is already open.
  const firstRequest = useRef(true);
  useEffect(() => {
    const first = firstRequest.current;
    firstRequest.current = false;
    const wanted = initialThemeId ? getPresetById(initialThemeId) : null;
    if (!wanted || wanted.id === draftRef.current.id) return;
    if (first) store.loadPreset(wanted);
    else guardedRef.current({ type: 'load', preset: wanted });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initialThemeId, themeRequest]);

  // A built-in theme has nothing to select.
  useEffect(() => {
    if (readonly && !isEmptySelection(selectionState)) selection.clear();
  }, [readonly, selectionState, selection]);

  const focusName = () =>
    requestAnimationFrame(() => {
      nameRef.current?.focus();
      nameRef.current?.select();
    });

  const runAction = (action: PendingAction) => {
    if (action.type === 'load') {
      store.loadPreset(action.preset);
      clearSelection();
    } else if (action.type === 'new') {
      store.newTheme(action.source);
      clearSelection();
      focusName();
    } else close();
  };
  const guarded = (action: PendingAction) => {
    if (isDirty && !readonly) setPending(action);
    else runAction(action);
  };
  const guardedRef = useRef(guarded);
  guardedRef.current = guarded;

  const dirtyRef = useRef(false);
  dirtyRef.current = isDirty && !readonly;
  useEffect(() => {
    guard.current = () => {
      if (!dirtyRef.current) return true;
      setPending({ type: 'close' });
      return false;
    };
    return () => {
      guard.current = null;
    };
  }, [guard]);

  // Canvas edits to a built-in theme: explain instead of doing nothing silently.
  const refuseIfBuiltin = (): boolean => {
    if (!readonly) return false;
    toast('Built-in themes are read-only', {
      id: 'readonly-theme',
      description: 'Duplicate it to edit — your copy keeps everything.',
      action: { label: 'Duplicate', onClick: () => store.duplicate() },
    });
    return true;
  };

  // Undo and redo wherever the focus is inside the designer: a click on the canvas leaves it on the
  // dialog itself (or nowhere), outside this body, so the keys are read for the whole document.
  const keys = useRef({ undo: store.undo, redo: store.redo, asking: false });
  keys.current = { undo: store.undo, redo: store.redo, asking: pending !== null };
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.defaultPrevented || keys.current.asking) return;
      const dialog = bodyRef.current?.closest('[data-theme-designer]');
      const target = e.target instanceof Node ? e.target : null;
      const inside = !target || target === document.body || target === document.documentElement || !!dialog?.contains(target);
      if (!dialog || !inside) return;
      const key = e.key.toLowerCase();
      if (key === 'z' && !e.shiftKey) {
        e.preventDefault();
        keys.current.undo();
      } else if ((key === 'z' && e.shiftKey) || key === 'y') {
        e.preventDefault();
        keys.current.redo();
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);

  // Separator drags.
  const startResize = (side: 'left' | 'inspector') => (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const body = bodyRef.current;
    if (!body) return;
    setResizing(true);
    const move = (ev: PointerEvent) => {
      const r = body.getBoundingClientRect();
      const measure = side === 'left' ? ev.clientX - r.left : r.right - ev.clientX;
      if (panels.resize(side, measure)) end();
    };
    const end = () => {
      setResizing(false);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  };

  const stage = useMemo(
    () => ({
      onPositionChange: (position: { x: number; y: number }) => !refuseIfBuiltin() && store.update({ position }),
      onElementLayoutChange: (key: ThemeElementKey, patch: Parameters<typeof store.updateElement>[1]) =>
        !refuseIfBuiltin() && store.updateElement(key, patch),
      onShapeChange: (id: string, patch: Parameters<typeof store.updateShape>[1]) => !refuseIfBuiltin() && store.updateShape(id, patch),
      onAddShape: (shape: Parameters<typeof store.addShape>[0]) => (refuseIfBuiltin() ? '' : store.addShape(shape)),
    }),
    // The store's operations are stable; readonly decides the guard.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [readonly],
  );

  // Every part of the designer draws inside a boundary of its own, below the draft store: an error
  // while drawing any of them leaves the draft, its history and the rest of the designer in place.
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <ErrorBoundary
        label="The Theme Designer's header could not be drawn"
        resetKey={draft}
        fallback={(error, reset) => (
          <HeaderFailed
            error={error}
            onRetry={reset}
            canSave={isDirty && !readonly}
            onSave={() => store.save()}
            onClose={() => guarded({ type: 'close' })}
          />
        )}
      >
      <HeaderBar
        readonly={readonly}
        isDirty={isDirty}
        canUndo={store.canUndo}
        canRedo={store.canRedo}
        onUndo={store.undo}
        onRedo={store.redo}
        onSave={() => store.save()}
        onDuplicate={() => store.duplicate()}
        onExport={() => store.exportOne(draft)}
        onDelete={() => void store.remove(draft.id)}
        onClose={() => guarded({ type: 'close' })}
        usageSlot={<UsagePopoverSlot store={store} />}
      />
      </ErrorBoundary>
      <ErrorBoundary label="The Theme Designer could not draw this theme" resetKey={draft} fallback={(error, reset) => <DrawingFailed error={error} onRetry={reset} />}>
      <div ref={bodyRef} className={cn('flex min-h-0 flex-1', resizing && 'cursor-col-resize select-none')}>
        {panels.leftCollapsed ? (
          <Rail label="Expand layers panel" onClick={() => panels.setLeftCollapsed(false)} side="left" />
        ) : (
          <div className="flex min-h-0 shrink-0 flex-col border-r border-border" style={{ width: panels.leftWidth }}>
            <div className="flex items-center gap-1.5 border-b border-border px-3 py-2">
              {readonly && <LockIcon aria-label="Built-in" className="size-3.5 shrink-0 text-muted-foreground" />}
              <input
                ref={nameRef}
                type="text"
                aria-label="Theme name"
                disabled={readonly}
                value={draft.name}
                onChange={(e) => store.rename(e.target.value)}
                className="h-8 min-w-0 flex-1 rounded-md border border-transparent bg-transparent px-1.5 text-sm font-medium outline-none hover:border-border focus-visible:border-border disabled:opacity-70"
              />
              {isDirty && (
                <span
                  title="Unsaved changes — Save to update outputs using this theme"
                  aria-label="Unsaved changes"
                  className="size-2 shrink-0 rounded-full bg-amber-400"
                />
              )}
            </div>
            <LayersPanel
              draft={draft}
              readonly={readonly}
              selection={selection}
              update={store.update}
              updateElement={store.updateElement}
              updateShape={store.updateShape}
              removeShape={store.removeShape}
              collapsed={!panels.layersOpen}
              onToggleCollapsed={panels.toggleLayers}
              className={panels.libraryOpen ? 'max-h-[45%] shrink-0' : 'min-h-0 flex-1'}
            />
            <LibraryPanel
              presets={store.presets}
              activeId={store.activeId}
              loadedId={draft.id}
              currentDraft={draft}
              isDirty={isDirty}
              onSelect={(p) => p.id !== draft.id && guarded({ type: 'load', preset: p })}
              onNewFrom={(source) => guarded({ type: 'new', source })}
              onImportFile={(f) => void store.importFile(f)}
              onExportAll={store.exportAll}
              onDuplicate={(p) => store.duplicate(p)}
              onExportOne={store.exportOne}
              onDelete={(id) => void store.remove(id)}
              collapsed={!panels.libraryOpen}
              onToggleCollapsed={panels.toggleLibrary}
              className={panels.libraryOpen ? 'min-h-0 flex-1' : 'shrink-0'}
            />
          </div>
        )}
        {!panels.leftCollapsed && (
          <Separator label="Resize layers panel" onPointerDown={startResize('left')} onDoubleClick={() => panels.resetWidth('left')} />
        )}
        <Stage
          className="min-w-0 flex-1"
          draft={draft}
          selection={selection}
          activeTool={tool}
          onToolChange={setTool}
          onPositionChange={stage.onPositionChange}
          onElementLayoutChange={stage.onElementLayoutChange}
          onShapeChange={stage.onShapeChange}
          onAddShape={stage.onAddShape}
          onCommitGesture={store.commitGesture}
          replayNonce={replayNonce}
          lastVerse={lastVerse}
        />
        {!panels.inspectorCollapsed && (
          <Separator label="Resize inspector" onPointerDown={startResize('inspector')} onDoubleClick={() => panels.resetWidth('inspector')} />
        )}
        {panels.inspectorCollapsed ? (
          <Rail label="Expand inspector" onClick={() => panels.setInspectorCollapsed(false)} side="right" />
        ) : (
          <Inspector
            className="shrink-0"
            style={{ width: panels.inspectorWidth }}
            draft={draft}
            readonly={readonly}
            selection={selection}
            update={store.update}
            updateElement={store.updateElement}
            updateShape={store.updateShape}
            removeShape={store.removeShape}
            onDuplicate={() => store.duplicate()}
            onTestAnimation={() => setReplayNonce((n) => n + 1)}
            uploading={store.uploading}
            onUploadImage={(f) => void store.upload('image', f)}
            onUploadFont={(f) => void store.upload('font', f)}
            background={background}
          />
        )}
      </div>
      </ErrorBoundary>
      <ErrorBoundary
        label="The Theme Designer's unsaved-changes question could not be drawn"
        resetKey={pending}
        fallback={(error) => <QuestionFailed error={error} onDismiss={() => setPending(null)} />}
      >
      <UnsavedChangesDialog
        open={pending !== null}
        name={draft.name}
        onCancel={() => setPending(null)}
        onDiscard={() => {
          const action = pending;
          setPending(null);
          if (action) runAction(action);
        }}
        onSave={() => {
          // The theme is stored at once; publishing it to the outputs goes on in the background.
          const action = pending;
          setPending(null);
          store.save();
          if (action) runAction(action);
        }}
      />
      </ErrorBoundary>
    </div>
  );
}

function UsagePopoverSlot({ store }: { store: ReturnType<typeof useThemeDraft> }) {
  return (
    <ErrorBoundary
      label="The Theme Designer's usage list could not be drawn"
      resetKey={store.draft}
      fallback={(error, reset) => (
        <button
          type="button"
          title={`${error.message || String(error)} — click to try again`}
          onClick={reset}
          className="inline-flex h-8 items-center rounded-full border border-destructive/50 px-3 text-xs text-destructive"
        >
          Usage unavailable
        </button>
      )}
    >
      <UsagePopover
        draft={store.draft}
        activeId={store.activeId}
        isDirty={store.isDirty}
        readonly={store.readonly}
        onSaveBeforeAssign={store.save}
      />
    </ErrorBoundary>
  );
}

/** In the header's place when it threw while drawing: the draft stays, and can still be saved or closed. */
function HeaderFailed({ error, onRetry, canSave, onSave, onClose }: { error: Error; onRetry: () => void; canSave: boolean; onSave: () => void; onClose: () => void }) {
  return (
    <header role="alert" className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-3">
      <span className="mr-2 text-sm font-semibold">Theme Designer</span>
      <span className="min-w-0 truncate text-xs text-destructive">The header could not be drawn: {error.message || String(error)}</span>
      <div className="ml-auto flex items-center gap-2">
        <Button size="sm" variant="outline" onClick={onRetry}>
          Try again
        </Button>
        <Button size="sm" disabled={!canSave} onClick={onSave}>
          Save
        </Button>
        <Button size="sm" variant="ghost" onClick={onClose}>
          Close
        </Button>
      </div>
    </header>
  );
}

/** In place of the unsaved-changes question when it threw while drawing: nothing is run, the draft stays. */
function QuestionFailed({ error, onDismiss }: { error: Error; onDismiss: () => void }) {
  return (
    <div role="alert" className="fixed bottom-4 left-1/2 z-[60] flex -translate-x-1/2 items-center gap-3 rounded-lg border border-border bg-popover px-4 py-2 text-xs shadow-lg">
      <span>
        The question about unsaved changes could not be shown ({error.message || String(error)}). Your changes are kept: save them first.
      </span>
      <Button size="sm" variant="outline" onClick={onDismiss}>
        OK
      </Button>
    </div>
  );
}

/** In the panels' place when they threw while drawing: the draft and its history stay, so Undo or Save still work. */
function DrawingFailed({ error, onRetry }: { error: Error; onRetry: () => void }) {
  return (
    <div role="alert" className="flex min-h-0 flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
      <h3 className="text-sm font-semibold">The designer could not draw this theme</h3>
      <p className="max-w-md text-xs text-muted-foreground">{error.message || String(error)}</p>
      <p className="max-w-md text-xs text-muted-foreground">Your changes are kept: undo the last one, save, or try again.</p>
      <Button size="sm" onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}

function Separator({ label, onPointerDown, onDoubleClick }: { label: string; onPointerDown: (e: React.PointerEvent) => void; onDoubleClick: () => void }) {
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      onPointerDown={onPointerDown}
      onDoubleClick={onDoubleClick}
      className="w-1 shrink-0 cursor-col-resize bg-transparent transition-colors hover:bg-primary/40"
    />
  );
}

function Rail({ label, onClick, side }: { label: string; onClick: () => void; side: 'left' | 'right' }) {
  const Icon = side === 'left' ? ChevronRightIcon : ChevronLeftIcon;
  return (
    <div className={cn('flex w-8 shrink-0 flex-col items-center py-2', side === 'left' ? 'border-r' : 'border-l', 'border-border')}>
      <button type="button" aria-label={label} title={label} onClick={onClick} className="rounded p-1 text-muted-foreground hover:bg-accent">
        <Icon className="size-4" />
      </button>
    </div>
  );
}

