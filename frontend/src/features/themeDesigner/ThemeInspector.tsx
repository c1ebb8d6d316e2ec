import { useEffect, useRef, useState } from 'react';
import { LockIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { CollapsibleHeader } from '@/components/ui/collapsible-header';
import { Input, inputVariants } from '@/components/ui/input';
import {
  ANCHOR_POSITIONS,
  ANIMATION_OPTIONS,
  DEFAULT_CONTENT_WIDTH_PCT,
  FONT_OPTIONS,
  FONT_WEIGHTS,
  VERSE_POSITIONS,
  type VersePositionName,
} from '@/lib/theme/constants';
import { matchAnchor } from '@/lib/theme/geometry';
import { applyLowerThirdTemplate, LOWER_THIRD_BAND_ID } from '@/lib/theme/lowerThird';
import type { ThemePreset } from '@/lib/theme/types';
import { AssetField, ColourField, FontPicker, Note, NumberField, Row, Section, Segment, ShadowEditor, optionClass, uploadedFace, type FontOption } from './controls';
import { ElementEditor } from './ElementEditor';
import type { InspectorProps } from './inspectorTypes';
import { MultiSelectionEditor } from './MultiSelectionEditor';
import { readStored, writeStored } from './panelLayout';
import { ShapeEditor } from './ShapeEditor';

export const ADVANCED_OPEN_KEY = 'veltrane-inspector-advanced-open';

/** The Position cell that shows pressed: a theme without a position is drawn centred. */
export function placementAnchor(draft: ThemePreset): VersePositionName | null {
  return draft.position ? matchAnchor(draft.position) : 'center';
}

function themeFontOptions(draft: ThemePreset): FontOption[] {
  const options: FontOption[] = [...FONT_OPTIONS];
  const uploaded = draft.custom_font?.family;
  if (uploaded) options.push({ label: `${uploaded} (uploaded)`, value: uploaded, face: uploadedFace(draft) });
  const current = draft.font_family;
  if (current && !options.some((o) => o.value === current)) options.push({ label: current, value: current });
  return options;
}

/** The right-hand column: the editor for the selection, or the whole theme's settings. */
export function Inspector(props: InspectorProps) {
  const { draft, selection: sel, className, style } = props;
  const multiCount = sel.multiShapeIds.length + sel.multiElementKeys.length;
  const shape = sel.shapeId ? (draft.shapes ?? []).find((s) => s.id === sel.shapeId) : undefined;
  let body;
  if (multiCount >= 2) {
    body = (
      <MultiSelectionEditor
        draft={draft}
        readonly={props.readonly}
        shapeIds={sel.multiShapeIds}
        elementKeys={sel.multiElementKeys}
        updateShape={props.updateShape}
        updateElement={props.updateElement}
        removeShape={props.removeShape}
        onClear={sel.clear}
      />
    );
  } else if (shape) {
    body = (
      <ShapeEditor
        shape={shape}
        readonly={props.readonly}
        updateShape={props.updateShape}
        removeShape={props.removeShape}
        onClose={() => sel.selectShape(null)}
      />
    );
  } else if (sel.elementKey) {
    body = (
      <ElementEditor
        draft={draft}
        elementKey={sel.elementKey}
        updateElement={props.updateElement}
        update={props.update}
        onClose={() => sel.selectElement(null)}
      />
    );
  } else {
    body = <ThemeInspector {...props} />;
  }
  return (
    <aside className={cn('relative flex min-h-0 flex-col overflow-y-auto border-l border-border bg-raised/40', className)} style={style} aria-label="Inspector">
      {body}
    </aside>
  );
}

export function ThemeInspector(props: InspectorProps) {
  const { draft, readonly, update, uploading } = props;
  const { mode, choose: switchMode } = props.background;
  const [advancedOpen, setAdvancedOpen] = useState(() => readStored(ADVANCED_OPEN_KEY) === '1');
  const panelRef = useRef<HTMLDivElement>(null);

  const anchor = placementAnchor(draft);
  const verseOwnWidth = typeof draft.elements?.verse?.width === 'number';
  const position = draft.position;

  return (
    <div ref={panelRef} className="relative">
      <fieldset disabled={readonly} aria-hidden={readonly || undefined} className="flex min-w-0 flex-col">
        <Section title="Arrange">
          <div className="flex gap-2">
            <Button
              size="sm"
              variant="outline"
              aria-label="Arrange as lower third"
              onClick={() => {
                const t = applyLowerThirdTemplate(draft);
                update({
                  shapes: t.shapes,
                  position: t.position,
                  content_width: t.content_width,
                  translation_display: t.translation_display,
                  elements: t.elements,
                  lower_third: false,
                });
              }}
            >
              Lower third
            </Button>
            <Button
              size="sm"
              variant="outline"
              aria-label="Reset to centred"
              onClick={() =>
                update({
                  position: { x: 50, y: 50 },
                  translation_display: 'stacked',
                  shapes: (draft.shapes ?? []).filter((s) => s.id !== LOWER_THIRD_BAND_ID),
                })
              }
            >
              Centred
            </Button>
          </div>
          <Note>Quick placements — a lower third drops a band + bottom-anchored, left-aligned text. Everything stays fully editable afterwards.</Note>
        </Section>

        <Section title="Text">
          <Row label="Font">
            <FontPicker ariaLabel="Theme font family" value={draft.font_family ?? ''} options={themeFontOptions(draft)} onChange={(v) => update({ font_family: v })} />
          </Row>
          <Row label="Weight">
            <select
              aria-label="Font weight"
              className={cn(inputVariants({ size: 'sm' }), 'flex-1')}
              value={draft.font_weight ?? 400}
              onChange={(e) => update({ font_weight: Number(e.target.value) })}
            >
              {FONT_WEIGHTS.map((w) => (
                <option key={w} value={w} className={optionClass}>
                  {w}
                </option>
              ))}
            </select>
          </Row>
          <Row label="Scale all ×">
            <NumberField
              label="Scale all text (multiplier)"
              min={0.5}
              max={3}
              step={0.05}
              value={draft.font_scale ?? 1}
              onChange={(n) => n !== null && n > 0 && update({ font_scale: Math.min(3, Math.max(0.5, n)) })}
            />
            <span className="text-xs text-muted-foreground">all text</span>
          </Row>
          <Row label="Text">
            <ColourField label="Text" value={draft.text_color} fallback="#ffffff" placeholder="e.g. #ffffff" onChange={(v) => update({ text_color: v })} />
          </Row>
          <Row label="Accent">
            <ColourField label="Accent" value={draft.accent_color} fallback="#fafafa" placeholder="e.g. #fafafa" onChange={(v) => update({ accent_color: v })} />
          </Row>
          <Row label="Highlight">
            <ColourField label="Highlight" value={draft.highlight_color} fallback="#60A5FA" placeholder="e.g. #60A5FA" onChange={(v) => update({ highlight_color: v })} />
          </Row>
          <Row label="Shadow">
            <ShadowEditor value={draft.text_shadow ?? null} onChange={(v) => update({ text_shadow: v ?? null })} />
          </Row>
          <Row label="Custom font">
            <AssetField
              kind="font"
              accept=".woff2,.woff,.ttf,.otf,font/*"
              value={draft.custom_font ? draft.custom_font.family || draft.custom_font.url : null}
              uploading={uploading === 'font'}
              onUpload={props.onUploadFont}
              onClear={() => update({ custom_font: null, font_family: 'inherit' })}
              clearLabel="Remove custom font"
            />
          </Row>
        </Section>

        <Section title="Background">
          <div className="flex gap-1">
            <Segment label="Solid colour or gradient" pressed={mode === 'color'} onClick={() => switchMode('color')}>Colour</Segment>
            <Segment label="Background image" pressed={mode === 'image'} onClick={() => switchMode('image')}>Image</Segment>
            <Segment label="Transparent (composite over video)" pressed={mode === 'transparent'} onClick={() => switchMode('transparent')}>Transparent</Segment>
          </div>
          {mode === 'color' && (
            <>
              <Row label="Colour">
                <input
                  type="color"
                  aria-label="Background colour"
                  value={draft.background?.startsWith('#') && draft.background.length === 7 ? draft.background : '#101319'}
                  onChange={(e) => update({ background: e.target.value })}
                  className="size-7 rounded-md border border-border bg-transparent p-0.5"
                />
                <Input
                  size="sm"
                  type="text"
                  aria-label="Background colour or gradient"
                  placeholder="e.g. #101319 or a CSS gradient"
                  value={draft.background === 'transparent' ? '' : (draft.background ?? '')}
                  onChange={(e) => update({ background: e.target.value })}
                  className="flex-1"
                />
              </Row>
              <Note>Leave blank for the neutral default. Paste a CSS gradient for an advanced fill.</Note>
            </>
          )}
          {mode === 'image' && (
            <Row label="Image">
              <AssetField
                kind="image"
                accept="image/png,image/jpeg,image/webp,image/gif"
                value={draft.background_image}
                uploading={uploading === 'image'}
                onUpload={props.onUploadImage}
                onClear={() => update({ background_image: '' })}
                clearLabel="Remove background image"
              />
            </Row>
          )}
          {mode === 'transparent' && (
            <Note>No backdrop is drawn — the verse composites over live video in OBS/vMix (a browser or NDI source captures true alpha).</Note>
          )}
        </Section>

        {draft.lower_third !== true && (
          <Section title="Placement">
            <Row label="Position">
              <div className="grid grid-cols-3 gap-1">
                {VERSE_POSITIONS.map((p) => (
                  <button
                    key={p}
                    type="button"
                    aria-label={p}
                    aria-pressed={anchor === p}
                    onClick={() => update({ position: p === 'center' ? undefined : ANCHOR_POSITIONS[p] })}
                    className={cn('size-6 rounded border border-border', anchor === p ? 'bg-primary' : 'hover:bg-accent')}
                  />
                ))}
              </div>
            </Row>
            <Row label="Width">
              <input
                type="range"
                aria-label="Content width"
                min={20}
                max={92}
                step={1}
                disabled={verseOwnWidth}
                value={draft.content_width ?? DEFAULT_CONTENT_WIDTH_PCT}
                onChange={(e) => update({ content_width: Number(e.target.value) })}
                className="flex-1"
              />
              <span className="w-10 text-right text-xs tabular-nums">{draft.content_width ?? DEFAULT_CONTENT_WIDTH_PCT}%</span>
            </Row>
            {verseOwnWidth && (
              <p className="text-[11px] text-muted-foreground">
                Overridden per-element (verse box){' '}
                <button
                  type="button"
                  className="underline"
                  onClick={() => props.updateElement('verse', { width: undefined, height: undefined })}
                >
                  Reset
                </button>
              </p>
            )}
            <Row label="Centre">
              <Segment label="Centre horizontally" pressed={false} onClick={() => update({ position: { x: 50, y: position?.y ?? 50 } })}>Horizontally</Segment>
              <Segment label="Centre vertically" pressed={false} onClick={() => update({ position: { x: position?.x ?? 50, y: 50 } })}>Vertically</Segment>
            </Row>
          </Section>
        )}

        <Section title="Motion">
          <Row label="Animation">
            <select
              aria-label="Animation"
              className={cn(inputVariants({ size: 'sm' }), 'flex-1')}
              value={draft.animation === 'slide' ? 'slide-up' : (draft.animation ?? 'fade')}
              onChange={(e) => update({ animation: e.target.value })}
            >
              {ANIMATION_OPTIONS.map((o) => (
                <option key={o.value} value={o.value} className={optionClass}>
                  {o.label}
                </option>
              ))}
            </select>
            <Button
              size="sm"
              variant="outline"
              title="Replay the entrance animation"
              aria-label="Test animation"
              disabled={draft.animation === 'none'}
              onClick={props.onTestAnimation}
            >
              Test
            </Button>
          </Row>
        </Section>

        <section className="flex flex-col gap-2 px-4 py-3">
          <CollapsibleHeader
            open={advancedOpen}
            onToggle={() => {
              const next = !advancedOpen;
              setAdvancedOpen(next);
              writeStored(ADVANCED_OPEN_KEY, next ? '1' : '0');
            }}
            className="text-[11px]"
          >
            Advanced
          </CollapsibleHeader>
          {advancedOpen && (
            <>
              <Row label="Banner alerts">
                <Segment
                  label="Show banner alerts on this theme"
                  pressed={draft.receives_banner_alerts !== false}
                  onClick={() => update({ receives_banner_alerts: draft.receives_banner_alerts === false })}
                >
                  {draft.receives_banner_alerts === false ? 'Off' : 'On'}
                </Segment>
              </Row>
              <Note>Turn off to keep banner alerts from appearing on any display using this theme.</Note>
            </>
          )}
        </section>
      </fieldset>
      {readonly && <BuiltinThemeOverlay panel={panelRef} onDuplicate={props.onDuplicate} />}
    </div>
  );
}

function BuiltinThemeOverlay({ panel, onDuplicate }: { panel: React.RefObject<HTMLDivElement | null>; onDuplicate: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const root = panel.current?.closest('aside');
    if (root && root.contains(document.activeElement) && document.activeElement !== button.current) button.current?.focus();
  }, [panel]);
  return (
    <div
      role="status"
      aria-live="polite"
      className="absolute inset-0 z-10 flex flex-col items-center justify-start gap-3 bg-background/80 px-6 pt-24 text-center backdrop-blur-[1px]"
    >
      <LockIcon className="size-6 text-muted-foreground" />
      <h3 className="text-sm font-semibold">Built-in theme</h3>
      <p className="text-xs text-muted-foreground">Built-in themes can’t be edited. Duplicate this theme to make your own version.</p>
      <Button ref={button} size="sm" onClick={onDuplicate}>
        Duplicate to edit
      </Button>
    </div>
  );
}
