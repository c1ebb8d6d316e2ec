// The pieces the output cards are built from.
import { createContext, forwardRef, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { toast } from '@/lib/toast';
import { CheckIcon, MoreHorizontalIcon, PencilIcon, type LucideIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { cn } from '../../components/ui/cn';
import { OWN_ESCAPE } from '../../components/ui/dialog';
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../../components/ui/dropdown-menu';
import { latestOnly, type OutputChannel } from '../../lib/api';
import { useOutputs } from '../../lib/outputs';
import { useAppDialogs } from '../../providers/AppDialogsProvider';
import { ThemePicker } from './ThemePicker';
import { DEFAULT_WORDS_PER_PORTION, clampWords } from './rules';

export type StatusTone = 'live' | 'blanked' | 'off' | 'warn';

const TONE_CLASS: Record<StatusTone, string> = {
  live: 'text-live border-live/40 bg-live/10',
  blanked: 'text-warning border-warning/40 bg-warning/10',
  off: 'text-muted-foreground border-border bg-subtle',
  warn: 'text-destructive border-destructive/40 bg-destructive/10',
};

export function StatusPill({ tone, text, toggleTitle, onToggle }: { tone: StatusTone; text: string; toggleTitle?: string; onToggle?: () => void }) {
  const body = (
    <>
      <span className="size-1.5 rounded-full bg-current" />
      {text}
    </>
  );
  const cls = cn('inline-flex items-center gap-1.5 rounded-full border px-2 py-0.5 text-[10px] font-semibold tracking-wider', TONE_CLASS[tone]);
  if (!onToggle) return <span className={cls}>{body}</span>;
  return (
    <button type="button" className={cn(cls, 'hover:brightness-125')} title={toggleTitle} aria-label={toggleTitle} aria-pressed={tone === 'live'} onClick={onToggle}>
      {body}
    </button>
  );
}

/** The output's name; a click edits it in place. */
export function RenameField({ name, onCommit }: { name: string; onCommit: (next: string) => boolean | Promise<boolean> }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const [shown, setShown] = useState(name);
  useEffect(() => {
    setShown(name);
    setText(name);
  }, [name]);

  const finish = async (commit: boolean) => {
    setEditing(false);
    const next = text.trim();
    if (!commit || next === '' || next === shown) {
      setText(shown);
      return;
    }
    const previous = shown;
    setShown(next);
    if (!(await onCommit(next))) {
      setShown(previous);
      setText(previous);
    }
  };

  if (editing) {
    return (
      <input
        autoFocus
        {...OWN_ESCAPE}
        aria-label={`Rename ${shown}`}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void finish(true)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void finish(true);
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            void finish(false);
          }
        }}
        className="h-7 min-w-0 flex-1 rounded border border-border bg-transparent px-1.5 text-sm font-semibold outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
      />
    );
  }
  return (
    <button
      type="button"
      aria-label={`Rename ${shown}`}
      onClick={() => {
        setText(shown);
        setEditing(true);
      }}
      className="group flex min-w-0 flex-1 items-center gap-1 text-left text-sm font-semibold"
    >
      <span className="truncate">{shown}</span>
      <PencilIcon className="size-3 shrink-0 opacity-30 group-hover:opacity-70" />
    </button>
  );
}

export function CheckboxButton({
  checked,
  onChange,
  label,
  title,
  children,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  title?: string;
  children: ReactNode;
}) {
  return (
    <label
      title={title}
      className="inline-flex h-8 cursor-pointer items-center gap-2 rounded-md border border-border bg-raised px-2.5 text-xs hover:bg-subtle"
    >
      <input type="checkbox" className="sr-only" aria-label={label} checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span
        className={cn(
          'flex size-3.5 items-center justify-center rounded-sm border',
          checked ? 'border-primary bg-primary text-primary-foreground' : 'border-border-strong',
        )}
      >
        {checked && <CheckIcon className="size-3" />}
      </span>
      {children}
    </label>
  );
}

export const PORTION_MODES = [
  { mode: 'off', label: 'Off', title: 'Show the whole verse' },
  { mode: 'auto', label: 'Auto', title: 'Split into portions sized to this output’s font' },
  { mode: 'manual', label: 'Manual', title: 'Split into a fixed number of words' },
] as const;

type Pagination = NonNullable<OutputChannel['pagination']>;

export function PortionsControl({ channel }: { channel: OutputChannel }) {
  const { patchChannel } = useOutputs();
  const mode = channel.pagination?.mode ?? 'off';
  const words = channel.pagination?.words_per_portion ?? DEFAULT_WORDS_PER_PORTION;
  const target = useRef({ patchChannel, id: channel.id });
  target.current = { patchChannel, id: channel.id };
  // Every change of the portion state, typed or pressed, takes one road, one request at a time, so
  // the service ends on what the operator did last.
  const send = useMemo(
    () =>
      latestOnly(async (pagination: Pagination) => {
        const { patchChannel: patch, id } = target.current;
        const result = await patch(id, { pagination });
        if (result.error) toast.warning(`Couldn't update portions — ${result.error}`);
      }),
    [],
  );

  return (
    <div className="flex flex-wrap items-center gap-2 text-xs">
      <span className="text-muted-foreground">Portions</span>
      <div role="group" aria-label={`Verse portions for ${channel.name}`} className="inline-flex rounded-md border border-border p-0.5">
        {PORTION_MODES.map((m) => (
          <button
            key={m.mode}
            type="button"
            title={m.title}
            aria-pressed={mode === m.mode}
            onClick={() => send(m.mode === 'manual' ? { mode: 'manual', words_per_portion: words } : { mode: m.mode })}
            className={cn('rounded px-2 py-0.5', mode === m.mode ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:text-foreground')}
          >
            {m.label}
          </button>
        ))}
      </div>
      {mode === 'manual' && <WordsField words={words} onWords={(count) => send({ mode: 'manual', words_per_portion: count })} />}
    </div>
  );
}

/** The words-per-portion field; what it holds while typed lives and ends with it. */
function WordsField({ words, onWords }: { words: number; onWords: (count: number) => void }) {
  const [entry, setEntry] = useState(String(words));
  // While the operator types, the field keeps what was typed; the service's echo shows once it loses focus.
  const typing = useRef(false);
  useEffect(() => {
    if (!typing.current) setEntry(String(words));
  }, [words]);
  return (
    <label className="inline-flex items-center gap-1">
      <input
        type="number"
        min={1}
        max={200}
        aria-label="Words per portion"
        value={entry}
        onFocus={() => {
          typing.current = true;
        }}
        onBlur={() => {
          typing.current = false;
          setEntry(String(clampWords(entry)));
        }}
        onChange={(e) => {
          setEntry(e.target.value);
          onWords(clampWords(e.target.value));
        }}
        className="h-7 w-14 rounded border border-border bg-transparent px-1.5 text-xs"
      />
      words
    </label>
  );
}

export interface OutputMenuActions {
  openInBrowser?: { disabled: boolean; run: () => void };
  copy?: { label: string; run: () => void };
  editTheme?: () => void;
  sendBackground?: { checked: boolean; toggle: () => void };
  help?: { label?: string; run: () => void };
  exitFullscreen?: () => void;
  close?: () => void;
  remove?: () => void;
}

export function OutputActionsMenu({ actions }: { actions: OutputMenuActions }) {
  const [open, setOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const { openInBrowser, copy, editTheme, sendBackground, help, exitFullscreen, close, remove } = actions;
  return (
    <DropdownMenu
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (!next) setConfirming(false);
      }}
    >
      <DropdownMenuTrigger asChild>
        <Button size="icon-sm" variant="ghost" aria-label="More output actions" title="More">
          <MoreHorizontalIcon />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-[13rem]">
        {openInBrowser && (
          <DropdownMenuItem disabled={openInBrowser.disabled} onSelect={openInBrowser.run}>
            Open in browser
          </DropdownMenuItem>
        )}
        {copy && <DropdownMenuItem onSelect={copy.run}>{copy.label}</DropdownMenuItem>}
        {editTheme && <DropdownMenuItem onSelect={editTheme}>Edit theme</DropdownMenuItem>}
        {sendBackground && (
          <DropdownMenuCheckboxItem
            checked={sendBackground.checked}
            onSelect={(e) => {
              e.preventDefault();
              sendBackground.toggle();
            }}
          >
            Send background
          </DropdownMenuCheckboxItem>
        )}
        {help && <DropdownMenuItem onSelect={help.run}>{help.label ?? 'NDI setup help'}</DropdownMenuItem>}
        {(exitFullscreen || close) && <DropdownMenuSeparator />}
        {exitFullscreen && <DropdownMenuItem onSelect={exitFullscreen}>Exit full screen</DropdownMenuItem>}
        {close && <DropdownMenuItem onSelect={close}>Close output</DropdownMenuItem>}
        {remove && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuItem
              variant="destructive"
              onSelect={(e) => {
                if (!confirming) {
                  e.preventDefault();
                  setConfirming(true);
                  return;
                }
                setConfirming(false);
                remove();
              }}
            >
              {confirming ? 'Click again to confirm' : 'Remove output'}
            </DropdownMenuItem>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** Closes the Output Center; the designer is opened in its place and brings it back when it closes. */
export const CloseCenterContext = createContext<() => void>(() => {});

export function useOpenDesigner() {
  const close = useContext(CloseCenterContext);
  const { openDesign } = useAppDialogs();
  return (themeId?: string) => {
    close();
    openDesign(themeId ? { themeId, returnTo: 'outputs' } : { returnTo: 'outputs' });
  };
}

/** The cards' theme chooser: a chip listing names, with the designer one step away. */
export function OutputThemeChip({
  value,
  onChange,
  allowFollowProgram,
}: {
  value: string | null;
  onChange: (id: string | null) => void;
  allowFollowProgram: boolean;
}) {
  const openDesigner = useOpenDesigner();
  return (
    <ThemePicker
      variant="chip"
      optionStyle="name"
      value={value}
      onChange={onChange}
      allowFollowProgram={allowFollowProgram}
      onEditTheme={(themeId) => openDesigner(themeId)}
      onNewTheme={() => openDesigner()}
    />
  );
}

export const OutputCard = forwardRef<
  HTMLDivElement,
  {
    icon: LucideIcon;
    name: ReactNode;
    status?: ReactNode;
    menu: ReactNode;
    preview: ReactNode;
    actions: ReactNode;
    footer?: ReactNode;
    highlighted?: boolean;
    testId?: string;
  }
>(function OutputCard({ icon: Icon, name, status, menu, preview, actions, footer, highlighted, testId }, ref) {
  return (
    <div
      ref={ref}
      data-testid={testId}
      data-output-card=""
      className={cn(
        'flex flex-col gap-3 rounded-lg border border-border bg-raised p-3 transition-shadow',
        highlighted && 'ring-2 ring-primary ring-offset-2 ring-offset-background',
      )}
    >
      <div className="flex items-center gap-2">
        <Icon className="size-4 shrink-0 text-muted-foreground" />
        {name}
        {status}
        {menu}
      </div>
      <div>{preview}</div>
      <div className="flex flex-wrap items-center gap-2">{actions}</div>
      {footer && <div className="border-t border-border pt-2">{footer}</div>}
    </div>
  );
});
