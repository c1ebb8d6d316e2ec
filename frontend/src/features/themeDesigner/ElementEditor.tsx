import { ArrowLeftIcon, XIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import {
  DEFAULT_LINE_HEIGHT,
  ELEMENT_BASE_FONT_PX,
  ELEMENT_META,
  FONT_OPTIONS,
  LOWER_THIRD_REF_BASE_PX,
  MIN_VERSE_FONT_PX,
} from '@/lib/theme/constants';
import { elementLayout, versePosition } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemeElementStyle, ThemePreset } from '@/lib/theme/types';
import { ColourField, FontPicker, Note, NumberField, Row, Segment, ShadowEditor, uploadedFace, type FontOption } from './controls';
import type { DraftEdits } from './inspectorTypes';

/** The size an element's size field shows: its own pixel size, else its base size times its scale. */
export function elementSizeShown(draft: ThemePreset, key: ThemeElementKey): number {
  const s = draft.elements?.[key] ?? {};
  if (typeof s.font_px === 'number' && s.font_px > 0) return s.font_px;
  const base = key === 'reference' && draft.lower_third === true ? LOWER_THIRD_REF_BASE_PX : ELEMENT_BASE_FONT_PX[key];
  const scale = typeof s.scale === 'number' && s.scale > 0 ? s.scale : 1;
  return Math.round(base * scale);
}

/** The line height an entry stores: none when empty, invalid or the default, else clamped to 0.5..4. */
export function lineHeightPatch(key: ThemeElementKey, entry: number | null): number | undefined {
  if (entry === null || !Number.isFinite(entry) || entry <= 0 || entry === DEFAULT_LINE_HEIGHT[key]) return undefined;
  return Math.min(4, Math.max(0.5, entry));
}

export function elementFontOptions(draft: ThemePreset, current: string | undefined): FontOption[] {
  const options: FontOption[] = [{ label: 'Inherit', value: '' }, ...FONT_OPTIONS.filter((o) => o.value !== 'inherit')];
  const uploaded = draft.custom_font?.family;
  if (uploaded) options.push({ label: `${uploaded} (uploaded)`, value: uploaded, face: uploadedFace(draft) });
  if (current && !options.some((o) => o.value === current)) options.push({ label: current, value: current });
  return options;
}

export function ElementEditor({
  draft,
  elementKey: key,
  updateElement,
  update,
  onClose,
}: Pick<DraftEdits, 'updateElement' | 'update'> & {
  draft: ThemePreset;
  elementKey: ThemeElementKey;
  onClose: () => void;
}) {
  const s = draft.elements?.[key] ?? {};
  const lowerThird = draft.lower_third === true;
  const layout = elementLayout(draft, key);
  const label = ELEMENT_META.find((m) => m.key === key)!.label;
  const set = (patch: Partial<ThemeElementStyle>) => updateElement(key, patch);
  const size = elementSizeShown(draft, key);
  const scaleAll = draft.font_scale ?? 1;
  const block = versePosition(draft);
  const defLh = DEFAULT_LINE_HEIGHT[key];
  // Only a width of its own overrides the theme's Width slider.
  const verseBoxOwn = key === 'verse' && typeof s.width === 'number';

  return (
    <div className="flex flex-col gap-3 p-4">
      <div className="flex items-center justify-between">
        <button type="button" className="inline-flex items-center gap-1 text-xs text-muted-foreground hover:text-foreground" onClick={onClose}>
          <ArrowLeftIcon className="size-3.5" /> All theme settings
        </button>
        <Button size="icon" variant="ghost" className="size-7" aria-label="Close element editor" onClick={onClose}>
          <XIcon />
        </Button>
      </div>
      <h2 className="text-sm font-semibold">Editing: {label}</h2>

      <div className="flex flex-col gap-2 rounded-lg border border-border p-3">
        <h3 className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">Typography</h3>
        <Row label="Font">
          <FontPicker
            ariaLabel="Font family"
            value={s.font_family ?? ''}
            options={elementFontOptions(draft, s.font_family)}
            onChange={(v) => set({ font_family: v || undefined })}
          />
        </Row>
        <Row label="Size (px)">
          <NumberField
            label="Font size in pixels"
            min={4}
            max={800}
            step={1}
            value={size}
            onChange={(n) => {
              if (n !== null && n > 0) set({ font_px: Math.min(800, Math.max(4, Math.round(n))), scale: undefined });
            }}
          />
          {scaleAll !== 1 && (
            <span className="text-xs text-muted-foreground" title={`Scale all × applies: ${size} × ${scaleAll}`}>
              = {Math.round(size * scaleAll)}px
            </span>
          )}
        </Row>
        {key === 'verse' && <Note>Long verses shrink to fit, never below {MIN_VERSE_FONT_PX}px.</Note>}
        <Row label="Colour">
          <ColourField label="Colour" value={s.color} fallback="#ffffff" placeholder="inherit" onChange={(v) => set({ color: v || undefined })} />
        </Row>
        <Row label="Shadow">
          <ShadowEditor allowInherit value={s.text_shadow} onChange={(v) => set({ text_shadow: v })} />
        </Row>
        <Row label="Line height">
          <NumberField
            label="Line height multiplier"
            min={0.5}
            max={4}
            step={0.05}
            allowEmpty
            value={s.line_height ?? defLh}
            onChange={(n) => set({ line_height: lineHeightPatch(key, n) })}
          />
          <span className="text-xs text-muted-foreground" title="Default line height for this element">
            def {defLh}
          </span>
        </Row>
        <Note>Overrides the global settings for this element only.</Note>
      </div>

      <div className="flex flex-col gap-2 rounded-lg border border-border p-3">
        <h3 className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">Position</h3>
        <Row label="Align">
          <div role="group" aria-label="Text alignment" className="flex gap-1">
            {(['left', 'center', 'right'] as const).map((a) => (
              <Segment
                key={a}
                label={`Align ${a === 'center' ? 'centre' : a}`}
                pressed={layout.align === a}
                disabled={lowerThird}
                onClick={() => set({ align: a === 'center' ? undefined : a })}
              >
                {a === 'center' ? 'Centre' : a === 'left' ? 'Left' : 'Right'}
              </Segment>
            ))}
          </div>
        </Row>
        <Row label="Rotate">
          <NumberField
            label="Rotation degrees"
            step={1}
            disabled={lowerThird}
            value={s.rotation ?? 0}
            onChange={(n) => set({ rotation: n === null || n === 0 ? undefined : n })}
          />
          <Segment label="Reset rotation" pressed={false} disabled={lowerThird} onClick={() => set({ rotation: undefined })}>0°</Segment>
          <Segment label="Rotate -90" pressed={false} disabled={lowerThird} onClick={() => set({ rotation: -90 })}>−90°</Segment>
          <Segment label="Rotate 90" pressed={false} disabled={lowerThird} onClick={() => set({ rotation: 90 })}>90°</Segment>
        </Row>
        {layout.position ? (
          <>
            <Row label="Position">
              <span className="text-xs text-muted-foreground">X</span>
              <NumberField
                label="Position X percent"
                min={0}
                max={100}
                step={0.5}
                disabled={lowerThird}
                value={s.position?.x ?? 50}
                onChange={(n) => n !== null && set({ position: { x: n, y: s.position?.y ?? 50 } })}
              />
              <span className="text-xs text-muted-foreground">Y</span>
              <NumberField
                label="Position Y percent"
                min={0}
                max={100}
                step={0.5}
                disabled={lowerThird}
                value={s.position?.y ?? 50}
                onChange={(n) => n !== null && set({ position: { x: s.position?.x ?? 50, y: n } })}
              />
            </Row>
            <Button size="sm" variant="outline" disabled={lowerThird} onClick={() => set({ position: undefined })}>
              Reset to flow
            </Button>
          </>
        ) : (
          <Button size="sm" variant="outline" disabled={lowerThird} onClick={() => set({ position: versePosition(draft) })}>
            Detach &amp; position freely
          </Button>
        )}
        <Row label="Centre">
          <div role="group" aria-label="Centre on stage" className="flex gap-1">
            <Segment label="Horizontally" pressed={false} disabled={lowerThird} onClick={() => set({ position: { x: 50, y: s.position?.y ?? block.y } })}>
              Horizontally
            </Segment>
            <Segment label="Vertically" pressed={false} disabled={lowerThird} onClick={() => set({ position: { x: s.position?.x ?? block.x, y: 50 } })}>
              Vertically
            </Segment>
          </div>
        </Row>
      </div>

      {key === 'verse' && (
        <div className="flex flex-col gap-2 rounded-lg border border-border p-3">
          <h3 className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">Layout</h3>
          {verseBoxOwn && <Note>Verse box — overrides the theme&apos;s Width slider.</Note>}
          <Row label="Width %">
            <NumberField label="Verse box width percent" min={5} max={100} step={1} placeholder="auto" allowEmpty disabled={lowerThird}
              value={s.width ?? ''} onChange={(n) => set({ width: n ?? undefined })} />
          </Row>
          <Row label="Height %">
            <NumberField label="Verse box height percent" min={5} max={100} step={1} placeholder="auto" allowEmpty disabled={lowerThird}
              value={s.height ?? ''} onChange={(n) => set({ height: n ?? undefined })} />
          </Row>
          <Row label="Fit">
            <Segment label="Shrink to fit" pressed={draft.verse_fit !== 'fixed'} onClick={() => update({ verse_fit: 'shrink' })}>Shrink</Segment>
            <Segment label="Fixed size (clip)" pressed={draft.verse_fit === 'fixed'} onClick={() => update({ verse_fit: 'fixed' })}>Fixed</Segment>
          </Row>
          <Row label="Max lines">
            <NumberField label="Verse max lines" min={1} step={1} placeholder="unlimited" allowEmpty
              value={draft.verse_max_lines ?? ''} onChange={(n) => update({ verse_max_lines: n ?? undefined })} />
          </Row>
          <Row label="Numbers">
            <Segment label="Verse numbers" pressed={draft.hide_verse_numbers === true}
              onClick={() => update({ hide_verse_numbers: draft.hide_verse_numbers === true ? undefined : true })}>
              {draft.hide_verse_numbers === true ? 'Hidden' : 'Shown'}
            </Segment>
          </Row>
        </div>
      )}
      {key === 'translation' && (
        <div className="flex flex-col gap-2 rounded-lg border border-border p-3">
          <h3 className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">Layout</h3>
          <Row label="Display">
            <div role="group" aria-label="Translation display" className="flex gap-1">
              <Segment label="Stacked" disabled={lowerThird} pressed={draft.translation_display !== 'inline'} onClick={() => update({ translation_display: undefined })}>Stacked</Segment>
              <Segment label="Inline" disabled={lowerThird} pressed={draft.translation_display === 'inline'} onClick={() => update({ translation_display: 'inline' })}>Inline</Segment>
            </div>
          </Row>
        </div>
      )}
    </div>
  );
}
