import { useState } from 'react';
import { CheckIcon, ChevronDownIcon, PencilIcon, PlusIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { cn } from '../../components/ui/cn';
import { Input } from '../../components/ui/input';
import { Popover, PopoverContent, PopoverTrigger } from '../../components/ui/popover';
import { ThemeThumbnail } from '../../components/stage';
import { allPresets, isBuiltinPreset, type ThemePreset } from '../../lib/theme';

export const THEME_SEARCH_THRESHOLD = 8;

export interface ThemePickerProps {
  value: string | null;
  onChange: (id: string | null) => void;
  allowFollowProgram?: boolean;
  followLabel?: string;
  onEditTheme?: (id: string) => void;
  onNewTheme?: () => void;
  disabled?: boolean;
  className?: string;
  leadingLabel?: string;
  variant?: 'row' | 'chip' | 'swatch';
  optionStyle?: 'thumbnail' | 'name';
}

/** Themes whose names contain the trimmed, lower-cased query, split into built-in and saved. */
export function filterThemes(themes: readonly ThemePreset[], query: string) {
  const q = query.trim().toLowerCase();
  const matches = q ? themes.filter((t) => (t.name ?? '').toLowerCase().includes(q)) : [...themes];
  return { builtIn: matches.filter((t) => isBuiltinPreset(t)), saved: matches.filter((t) => !isBuiltinPreset(t)) };
}

/** The theme chooser of the output cards. */
export function ThemePicker({
  value,
  onChange,
  allowFollowProgram = false,
  followLabel = 'Follow Program theme',
  onEditTheme,
  onNewTheme,
  disabled = false,
  className,
  leadingLabel,
  variant = 'row',
  optionStyle = 'thumbnail',
}: ThemePickerProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [themes, setThemes] = useState<ThemePreset[]>(() => allPresets());

  const setOpenState = (next: boolean) => {
    setThemes(allPresets());
    setOpen(next);
    if (!next) setQuery('');
  };

  const selected = value ? (themes.find((t) => t.id === value) ?? null) : null;
  const text = selected?.name ?? (allowFollowProgram ? followLabel : 'Choose theme');
  const { builtIn, saved } = filterThemes(themes, query);
  const hasSaved = themes.some((t) => !isBuiltinPreset(t));
  const q = query.trim();

  const choose = (id: string | null) => {
    onChange(id);
    setOpenState(false);
  };

  const group = (label: string, list: ThemePreset[]) =>
    list.length === 0 ? null : (
      <div className="space-y-1.5">
        <p className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">{label}</p>
        {optionStyle === 'thumbnail' ? (
          <div className="grid grid-cols-2 gap-2">
            {list.map((t) => (
              <button
                key={t.id}
                type="button"
                aria-pressed={t.id === value}
                onClick={() => choose(t.id)}
                className={cn('space-y-1 rounded-md p-1 text-left hover:bg-accent', t.id === value && 'ring-2 ring-primary')}
              >
                <ThemeThumbnail preset={t} />
                <span className="flex items-center gap-1 truncate text-xs">
                  {t.id === value && <CheckIcon className="size-3 shrink-0" />}
                  {t.name}
                </span>
              </button>
            ))}
          </div>
        ) : (
          <ul>
            {list.map((t) => (
              <li key={t.id}>
                <button
                  type="button"
                  aria-pressed={t.id === value}
                  onClick={() => choose(t.id)}
                  className="flex w-full items-center justify-between rounded px-2 py-1.5 text-left text-sm hover:bg-accent"
                >
                  <span className="truncate">{t.name}</span>
                  {t.id === value && <CheckIcon className="size-4" />}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    );

  const trigger =
    variant === 'swatch' ? (
      <button
        type="button"
        disabled={disabled}
        aria-label={`Theme: ${text}`}
        className={cn('relative size-10 overflow-hidden rounded border border-border text-sm', className)}
      >
        {selected ? <ThemeThumbnail preset={selected} className="h-full rounded-none border-0" /> : allowFollowProgram ? '—' : '?'}
        <ChevronDownIcon className="absolute bottom-0 right-0 size-3 rounded-tl bg-background/80" />
      </button>
    ) : variant === 'chip' ? (
      <button
        type="button"
        disabled={disabled}
        aria-label={`Theme: ${text}`}
        className={cn(
          'inline-flex h-8 max-w-[12rem] items-center gap-1 rounded-md border border-border bg-raised px-2 text-xs hover:bg-subtle disabled:opacity-50',
          className,
        )}
      >
        <span className="truncate">{text}</span>
        <ChevronDownIcon className={cn('size-3.5 shrink-0 transition-transform', open && 'rotate-180')} />
      </button>
    ) : (
      <Button variant="outline" size="sm" disabled={disabled} aria-label={`Theme: ${text}`} className={cn('justify-between', className)}>
        {leadingLabel && <span className="text-[10px] uppercase tracking-wider text-muted-foreground">{leadingLabel}</span>}
        <span className="truncate">{text}</span>
        <ChevronDownIcon />
      </Button>
    );

  return (
    <Popover open={open} onOpenChange={setOpenState}>
      <PopoverTrigger asChild>{trigger}</PopoverTrigger>
      <PopoverContent className="w-80 space-y-3 overflow-y-auto p-3" style={{ maxHeight: '70vh' }} align="start">
        {themes.length > THEME_SEARCH_THRESHOLD && (
          <Input
            size="sm"
            autoFocus
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder="Search themes"
            aria-label="Search themes"
            className="w-full"
          />
        )}
        {allowFollowProgram && !q && (
          <button
            type="button"
            role="menuitemcheckbox"
            aria-checked={value === null}
            aria-pressed={value === null}
            onClick={() => choose(null)}
            className={cn('flex w-full items-start gap-2 rounded-md p-2 text-left hover:bg-accent', value === null && 'bg-accent')}
          >
            <CheckIcon className={cn('mt-0.5 size-4 shrink-0', value !== null && 'invisible')} />
            <span>
              <span className="block text-sm font-medium">{followLabel}</span>
              <span className="block text-xs text-muted-foreground">Always matches the console's Program theme</span>
            </span>
          </button>
        )}
        {group('Built-in', builtIn)}
        {hasSaved && group('Your themes', saved)}
        {q && builtIn.length + saved.length === 0 && <p className="text-sm text-muted-foreground">No themes match “{q}”</p>}
        {(onNewTheme || (onEditTheme && selected && !isBuiltinPreset(selected))) && (
          <div className="flex gap-2 border-t border-border pt-2">
            {onNewTheme && (
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  setOpenState(false);
                  onNewTheme();
                }}
              >
                <PlusIcon />
                New theme
              </Button>
            )}
            {onEditTheme && selected && !isBuiltinPreset(selected) && (
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  setOpenState(false);
                  onEditTheme(selected.id);
                }}
              >
                <PencilIcon />
                Edit in Designer
              </Button>
            )}
          </div>
        )}
      </PopoverContent>
    </Popover>
  );
}
