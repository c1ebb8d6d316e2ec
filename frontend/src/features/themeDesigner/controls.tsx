import { useRef, useState, type ReactNode } from 'react';
import { ChevronDownIcon, FileTypeIcon, XIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Input, inputVariants } from '@/components/ui/input';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { FONT_OPTIONS, SHADOW_PRESETS } from '@/lib/theme/constants';
import { matchShadowPreset, parseShadow, serializeShadow, type ParsedShadow } from '@/lib/theme/shadows';
import { cssString } from '@/lib/theme/cssText';
import { fontFaceName } from '@/lib/theme/fonts';
import type { ThemePreset } from '@/lib/theme/types';

export const DEFAULT_CUSTOM_SHADOW: ParsedShadow = { x: 0, y: 2, blur: 6, r: 0, g: 0, b: 0, a: 0.7 };

export function Row({ label, children, className }: { label?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <div className={cn('flex min-h-8 items-center gap-2', className)}>
      {label !== undefined && <span className="w-20 shrink-0 text-xs text-muted-foreground">{label}</span>}
      <div className="flex min-w-0 flex-1 flex-wrap items-center gap-1.5">{children}</div>
    </div>
  );
}

function SliderRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <span className="w-14 shrink-0 text-[11px] text-muted-foreground">{label}</span>
      <div className="flex min-w-0 flex-1 items-center gap-1.5">{children}</div>
    </div>
  );
}

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2 border-b border-border px-4 py-3">
      <h3 className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">{title}</h3>
      {children}
    </section>
  );
}

export function Note({ children }: { children: ReactNode }) {
  return <p className="text-[11px] leading-snug text-muted-foreground">{children}</p>;
}


/** Options of a native select: the open list is drawn by the browser, on white unless told otherwise. */
export const optionClass = 'bg-background text-foreground';

/** A small toggle button of a segmented group. */
export function Segment({
  pressed,
  onClick,
  label,
  children,
  disabled,
  title,
}: {
  pressed: boolean;
  onClick: () => void;
  label: string;
  children: ReactNode;
  disabled?: boolean;
  title?: string;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={pressed}
      title={title}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        'inline-flex h-7 items-center justify-center gap-1 rounded-md border border-border px-2 text-xs transition-colors disabled:opacity-40',
        pressed ? 'bg-primary text-primary-foreground' : 'hover:bg-accent',
      )}
    >
      {children}
    </button>
  );
}

/**
 * A number input that passes on only finite numbers. While focused it shows what is typed, so
 * a value the draft clamps (4 on the way to 120) doesn't fight the keystrokes.
 */
export function NumberField({
  value,
  onChange,
  min,
  max,
  step,
  label,
  placeholder,
  disabled,
  className,
  allowEmpty,
}: {
  value: number | '' | undefined;
  onChange: (value: number | null) => void;
  min?: number;
  max?: number;
  step?: number;
  label: string;
  placeholder?: string;
  disabled?: boolean;
  className?: string;
  /** When set, clearing the field calls onChange(null). */
  allowEmpty?: boolean;
}) {
  const [editing, setEditing] = useState<string | null>(null);
  return (
    <Input
      size="sm"
      type="number"
      aria-label={label}
      min={min}
      max={max}
      step={step}
      placeholder={placeholder}
      disabled={disabled}
      value={editing ?? value ?? ''}
      onFocus={(e) => setEditing(e.target.value)}
      onBlur={() => setEditing(null)}
      onChange={(e) => {
        const text = e.target.value;
        if (document.activeElement === e.target) setEditing(text);
        if (text.trim() === '') {
          if (allowEmpty) onChange(null);
          return;
        }
        const n = Number(text);
        if (Number.isFinite(n)) onChange(n);
      }}
      className={cn('w-20', className)}
    />
  );
}

const isTransparent = (v: string | undefined | null) => v === 'transparent';
const pickerValue = (v: string | undefined | null, fallback: string) =>
  v && /^#[0-9a-f]{6}$/i.test(v) ? v : /^#[0-9a-f]{6}$/i.test(fallback) ? fallback : '#ffffff';

/** A colour picker plus free text (any CSS colour or gradient) and a transparent switch. */
export function ColourField({
  label,
  value,
  fallback,
  placeholder,
  onChange,
  allowTransparent = true,
  disabled,
}: {
  label: string;
  value: string | undefined | null;
  fallback: string;
  placeholder?: string;
  onChange: (value: string) => void;
  allowTransparent?: boolean;
  disabled?: boolean;
}) {
  const transparent = isTransparent(value);
  return (
    <div className="flex min-w-0 flex-1 items-center gap-1.5">
      {transparent ? (
        <button
          type="button"
          disabled={disabled}
          aria-label={`${label} is transparent — click to pick a colour`}
          onClick={() => onChange(fallback)}
          className="transparency-grid size-7 shrink-0 rounded-md border border-border"
        />
      ) : (
        <input
          type="color"
          aria-label={`${label} colour`}
          disabled={disabled}
          value={pickerValue(value, fallback)}
          onChange={(e) => onChange(e.target.value)}
          className="size-7 shrink-0 cursor-pointer rounded-md border border-border bg-transparent p-0.5"
        />
      )}
      <Input
        size="sm"
        type="text"
        aria-label={label}
        disabled={disabled}
        placeholder={placeholder}
        value={transparent ? '' : (value ?? '')}
        onChange={(e) => onChange(e.target.value)}
        className="flex-1"
      />
      {allowTransparent && (
        <Segment
          label={`${label} transparent`}
          pressed={transparent}
          disabled={disabled}
          onClick={() => onChange(transparent ? fallback : 'transparent')}
        >
          Transparent
        </Segment>
      )}
    </div>
  );
}

function assetName(value: string): string {
  const last = value.split('/').pop() ?? value;
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

/** An uploaded image or font: a chip with replace and remove, or an upload button. */
export function AssetField({
  value,
  kind,
  uploading,
  accept,
  onUpload,
  onClear,
  clearLabel,
  disabled,
}: {
  value: string | null | undefined;
  kind: 'image' | 'font';
  uploading: boolean;
  accept: string;
  onUpload: (file: File) => void;
  onClear: () => void;
  clearLabel: string;
  disabled?: boolean;
}) {
  const input = useRef<HTMLInputElement>(null);
  const choose = () => input.current?.click();
  const busy = uploading || disabled;
  return (
    <div className="flex min-w-0 flex-1 items-center gap-1.5">
      <input
        ref={input}
        type="file"
        hidden
        accept={accept}
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) onUpload(file);
        }}
      />
      {value ? (
        <>
          <div className="flex min-w-0 flex-1 items-center gap-1.5 rounded-md border border-border px-1.5 py-1" title={assetName(value)}>
            {kind === 'image' ? (
              <img src={value} alt="" className="size-6 shrink-0 rounded object-cover" />
            ) : (
              <FileTypeIcon className="size-4 shrink-0 text-muted-foreground" />
            )}
            <span className="truncate text-xs">{assetName(value)}</span>
          </div>
          <Button size="sm" variant="outline" disabled={busy} onClick={choose}>
            {uploading ? 'Uploading…' : 'Replace'}
          </Button>
          <Button size="icon" variant="ghost" className="size-7" aria-label={clearLabel} disabled={disabled} onClick={onClear}>
            <XIcon />
          </Button>
        </>
      ) : (
        <Button size="sm" variant="outline" disabled={busy} onClick={choose}>
          {uploading ? 'Uploading…' : kind === 'image' ? 'Upload image' : 'Upload font'}
        </Button>
      )}
    </div>
  );
}

export interface FontOption {
  label: string;
  value: string;
  /** The font the option is drawn in, when not its value (an uploaded font's registered face). */
  face?: string;
}

/** How an option draws the theme's uploaded font: by the face it is registered under. */
export function uploadedFace(draft: ThemePreset): string | undefined {
  const font = draft.custom_font;
  return font?.family && font.url ? cssString(fontFaceName(font)) : undefined;
}

/** The label a font value gets when no option matches it. */
export function currentFontLabel(value: string): string {
  if (!value) return FONT_OPTIONS.find((o) => o.value === 'inherit')!.label;
  const listed = FONT_OPTIONS.find((o) => o.value === value);
  if (listed) return listed.label;
  if (/fraunces|font-display/i.test(value)) return 'Fraunces (current)';
  const first = value.split(',')[0].replace(/["']/g, '').trim();
  return first ? `${first} (current)` : 'Current font';
}

export function FontPicker({
  value,
  options,
  onChange,
  ariaLabel,
  disabled,
}: {
  value: string;
  options: FontOption[];
  onChange: (value: string) => void;
  ariaLabel: string;
  disabled?: boolean;
}) {
  const selected = options.find((o) => o.value === value);
  const label = selected?.label ?? currentFontLabel(value);
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild disabled={disabled}>
        <button type="button" aria-label={ariaLabel} className={cn(inputVariants({ size: 'sm' }), 'flex flex-1 items-center justify-between gap-2 text-left')}>
          <span className="truncate" style={value && value !== 'inherit' ? { fontFamily: selected?.face ?? value } : undefined}>
            {label}
          </span>
          <ChevronDownIcon className="size-3.5 shrink-0 opacity-60" />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent className="max-h-80 overflow-y-auto">
        {options.map((o) => (
          <DropdownMenuItem
            key={o.value || 'empty'}
            onSelect={() => onChange(o.value)}
            style={o.value && o.value !== 'inherit' ? { fontFamily: o.face ?? o.value } : undefined}
          >
            {o.label}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

const toHex = (n: number) => Math.round(Math.min(255, Math.max(0, n))).toString(16).padStart(2, '0');

/** Preset shadows, "Custom" with sliders, or free CSS when the value can't be read. */
export function ShadowEditor({
  value,
  onChange,
  allowInherit,
  disabled,
}: {
  value: string | null | undefined;
  onChange: (value: string | null | undefined) => void;
  allowInherit?: boolean;
  disabled?: boolean;
}) {
  const inherit = allowInherit && value === undefined;
  const preset = inherit ? null : matchShadowPreset(value ?? null);
  const custom = !inherit && typeof value === 'string' && preset === null;
  const parsed = custom ? parseShadow(value) : null;
  const change = (part: Partial<ParsedShadow>) => onChange(serializeShadow({ ...(parsed ?? DEFAULT_CUSTOM_SHADOW), ...part }));
  return (
    <div className="flex min-w-0 flex-1 flex-col gap-2">
      <div className="flex flex-wrap gap-1">
        {allowInherit && (
          <Segment label="Match global" pressed={!!inherit} disabled={disabled} onClick={() => onChange(undefined)}>
            Match global
          </Segment>
        )}
        {SHADOW_PRESETS.map((p) => (
          <Segment key={p.key} label={p.label} title={p.label} pressed={preset === p.key} disabled={disabled} onClick={() => onChange(p.value)}>
            <span
              className={cn('rounded px-1 font-semibold', p.key === 'glow' && 'bg-black text-white')}
              style={{ textShadow: p.value ?? undefined }}
            >
              A
            </span>
          </Segment>
        ))}
        <Segment label="Custom" pressed={custom} disabled={disabled} onClick={() => onChange(serializeShadow(DEFAULT_CUSTOM_SHADOW))}>
          Custom
        </Segment>
      </div>
      {custom && (
        <div className="flex flex-col gap-2 rounded-md border border-border p-2">
          <div className="text-2xl font-semibold" style={{ textShadow: value ?? undefined }}>
            Aa
          </div>
          {parsed ? (
            <>
              <Note>Drag the sliders — the preview updates live.</Note>
              <SliderRow label="Colour">
                <input
                  type="color"
                  aria-label="Shadow colour"
                  value={`#${toHex(parsed.r)}${toHex(parsed.g)}${toHex(parsed.b)}`}
                  onChange={(e) => {
                    const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(e.target.value);
                    if (m) change({ r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16) });
                  }}
                  className="size-7 shrink-0 rounded-md border border-border bg-transparent p-0.5"
                />
                <input
                  type="range"
                  aria-label="Opacity"
                  min={0}
                  max={100}
                  step={1}
                  value={Math.round(parsed.a * 100)}
                  onChange={(e) => change({ a: Number(e.target.value) / 100 })}
                  className="w-full min-w-0 flex-1"
                />
                <span className="w-9 shrink-0 text-right text-xs tabular-nums">{Math.round(parsed.a * 100)}%</span>
              </SliderRow>
              {([
                ['Offset X', 'x', -10, 10],
                ['Offset Y', 'y', -10, 10],
                ['Blur', 'blur', 0, 40],
              ] as const).map(([label, part, min, max]) => (
                <SliderRow key={part} label={label}>
                  <input
                    type="range"
                    aria-label={label}
                    min={min}
                    max={max}
                    step={1}
                    value={parsed[part]}
                    onChange={(e) => change({ [part]: Number(e.target.value) })}
                    className="w-full min-w-0 flex-1"
                  />
                  <span className="w-9 shrink-0 text-right text-xs tabular-nums">{parsed[part]}px</span>
                </SliderRow>
              ))}
            </>
          ) : (
            <>
              <Note>Custom CSS preserved. Clear the field to switch back to the sliders.</Note>
              <Input
                size="sm"
                type="text"
                aria-label="Custom shadow CSS"
                value={value ?? ''}
                onChange={(e) => onChange(e.target.value === '' ? null : e.target.value)}
              />
            </>
          )}
        </div>
      )}
    </div>
  );
}
