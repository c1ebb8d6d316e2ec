// A floating panel with the console's live technical state, for support and troubleshooting.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { CopyIcon, GripVerticalIcon, XIcon } from 'lucide-react';
import { toast } from '@/lib/toast';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { reportBugToast } from '@/lib/bugReport';
import { getSetting, setSetting } from '@/lib/config';
import type { RoutingDiagnostics } from '@/lib/scripture';
import { KBD_TOGGLE_DIAGNOSTICS_TITLE } from '@/lib/shortcuts';

const POS_KEY = 'veltrane-diagnostics-pos';
const SIZE_KEY = 'veltrane-diagnostics-size';
const EDGE = 8;
export const MIN_W = 220;
export const MIN_H = 200;

export type TtsSource = 'server' | 'browser' | 'idle';

export interface DiagnosticsOverlayProps {
  visible: boolean;
  onClose: () => void;
  ws: { status: string; lastError: string | null };
  audio: { isCapturing: boolean; isPaused: boolean; isSpeaking: boolean; rmsLevel: number; selectedDeviceLabel: string | null };
  asrBackend: string | null;
  lastTranscript: string | null;
  lastPartial: string | null;
  lastDiag: RoutingDiagnostics | null;
  ttsSource: TtsSource;
}

/** A stored {a, b} pair when both fields are numbers, else the default. */
function storedPair<A extends string, B extends string>(key: string, a: A, b: B, fallback: Record<A | B, number>): Record<A | B, number> {
  const v = getSetting<Record<string, unknown>>(key);
  return v && typeof v === 'object' && typeof v[a] === 'number' && typeof v[b] === 'number' && Number.isFinite(v[a]) && Number.isFinite(v[b])
    ? ({ [a]: v[a], [b]: v[b] } as Record<A | B, number>)
    : fallback;
}

/** The panel's position held inside the window. */
export function clampPosition(x: number, y: number, w: number, h: number, winW: number, winH: number) {
  return {
    x: Math.min(Math.max(x, EDGE), Math.max(EDGE, winW - w - EDGE)),
    y: Math.min(Math.max(y, EDGE), Math.max(EDGE, winH - h - EDGE)),
  };
}

const tail = (s: string, n: number) => (s.length > n ? s.slice(-n) : s);

export function buildDiagnosticsSnapshot(p: Omit<DiagnosticsOverlayProps, 'visible' | 'onClose'>, now = new Date()) {
  return {
    capturedAt: now.toISOString(),
    ws: { status: p.ws.status, lastError: p.ws.lastError },
    audio: { ...p.audio },
    asrBackend: p.asrBackend,
    lastTranscript: p.lastTranscript,
    lastPartial: p.lastPartial,
    lastDiag: p.lastDiag ?? null,
    ttsSource: p.ttsSource,
  };
}

function Row({ label, value, className }: { label: string; value: ReactNode; className?: string }) {
  const text = typeof value === 'string' ? value : undefined;
  return (
    <div className="flex gap-2">
      <span className="w-16 shrink-0 text-muted-foreground">{label}</span>
      <span title={text} className={cn('min-w-0 flex-1 truncate', className)}>
        {value}
      </span>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="grid gap-0.5">
      <p className="text-[10px] font-semibold uppercase tracking-wider text-muted-foreground/80">{title}</p>
      {children}
    </div>
  );
}

export function DiagnosticsOverlay(props: DiagnosticsOverlayProps) {
  const { visible, onClose, ws, audio, asrBackend, lastTranscript, lastPartial, lastDiag, ttsSource } = props;
  const [size, setSize] = useState(() => {
    const s = storedPair(SIZE_KEY, 'w', 'h', { w: 280, h: 380 });
    return { w: Math.max(MIN_W, s.w), h: Math.max(MIN_H, s.h) };
  });
  const [pos, setPos] = useState(() => storedPair(POS_KEY, 'x', 'y', { x: 24, y: 24 }));
  const drag = useRef<{ kind: 'move' | 'resize'; px: number; py: number; x: number; y: number; w: number; h: number } | null>(null);
  // Where the last move put the panel, known before it is drawn: the end of a drag stores this.
  const placed = useRef({ pos, size });
  placed.current = { pos, size };

  const clampTo = useCallback((x: number, y: number, w: number, h: number) => clampPosition(x, y, w, h, window.innerWidth, window.innerHeight), []);

  useEffect(() => {
    if (!visible) return;
    const fit = () => setPos((p) => clampTo(p.x, p.y, size.w, size.h));
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, [visible, size.w, size.h, clampTo]);

  if (!visible) return null;

  const begin = (kind: 'move' | 'resize') => (e: ReactPointerEvent<HTMLElement>) => {
    if (kind === 'move' && (e.target as HTMLElement).closest('button')) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { kind, px: e.clientX, py: e.clientY, x: pos.x, y: pos.y, w: size.w, h: size.h };
  };
  const move = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.px;
    const dy = e.clientY - d.py;
    if (d.kind === 'move') {
      const next = clampTo(d.x + dx, d.y + dy, size.w, size.h);
      placed.current = { ...placed.current, pos: next };
      setPos(next);
    } else {
      const next = { w: Math.max(MIN_W, d.w + dx), h: Math.max(MIN_H, d.h + dy) };
      const at = placed.current.pos;
      placed.current = { pos: clampTo(at.x, at.y, next.w, next.h), size: next };
      setSize(next);
      setPos(placed.current.pos);
    }
  };
  const end = () => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    if (d.kind === 'move') setSetting(POS_KEY, placed.current.pos);
    else setSetting(SIZE_KEY, placed.current.size);
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(JSON.stringify(buildDiagnosticsSnapshot(props), null, 2));
      toast.success('Diagnostics snapshot copied to clipboard');
    } catch {
      reportBugToast('Clipboard unavailable');
    }
  };

  const micState = audio.isCapturing ? (audio.isPaused ? 'paused' : 'live') : 'off';
  const decision = lastDiag?.decision;
  const match = lastDiag?.last_match;
  const ctx = lastDiag?.current_context;

  return (
    <div
      role="dialog"
      aria-modal="false"
      aria-label="Diagnostics overlay"
      className="fixed z-40 flex flex-col overflow-hidden rounded-lg border border-border bg-popover/95 text-popover-foreground shadow-xl backdrop-blur"
      style={{ left: pos.x, top: pos.y, width: size.w, height: size.h }}
    >
      <div className="flex cursor-move touch-none select-none items-center gap-1 border-b border-border px-2 py-1.5" onPointerDown={begin('move')} onPointerMove={move} onPointerUp={end} onPointerCancel={end}>
        <GripVerticalIcon className="size-3.5 text-muted-foreground" />
        <span className="flex-1 text-xs font-semibold">Diagnostics</span>
        <Button variant="ghost" size="sm" className="h-6 gap-1 px-1.5 text-xs" onClick={() => void copy()}>
          <CopyIcon className="size-3" />
          Copy snapshot
        </Button>
        <Button variant="ghost" size="icon-sm" className="size-6" aria-label="Close diagnostics" title={`Close (${KBD_TOGGLE_DIAGNOSTICS_TITLE})`} onClick={onClose}>
          <XIcon className="size-3.5" />
        </Button>
      </div>
      <div className="grid flex-1 content-start gap-2 overflow-y-auto p-2 font-mono text-[11px]">
        <Section title="WS">
          <Row label="status" value={ws.status} />
          {ws.lastError && <Row label="error" value={ws.lastError} className="text-destructive" />}
        </Section>
        <Section title="Mic">
          <Row label="state" value={micState} />
          <Row label="speaking" value={audio.isSpeaking ? 'yes' : 'no'} />
          <Row label="rms" value={audio.rmsLevel.toFixed(3)} />
          <Row label="device" value={audio.selectedDeviceLabel || 'default'} />
        </Section>
        <Section title="ASR">
          <Row label="backend" value={asrBackend || '—'} />
          {lastPartial && <Row label="partial" value={tail(lastPartial, 60)} />}
          {lastTranscript && <Row label="final" value={tail(lastTranscript, 60)} />}
        </Section>
        <Section title="Routing">
          <Row label="decision" value={decision || '—'} className={decision === 'broadcast' ? 'text-emerald-500' : decision === 'suggestion' ? 'text-amber-500' : 'text-muted-foreground'} />
          <Row label="reason" value={lastDiag?.reason || '—'} />
          {match && (
            <>
              <Row label="ref" value={match.reference ?? '—'} />
              <Row label="match" value={`${match.match_kind ?? ''} (${(match.confidence ?? 0).toFixed(2)})`} />
            </>
          )}
        </Section>
        <Section title="Context">
          <Row label="cursor" value={ctx ? `${ctx.book_name ?? ''} ${ctx.chapter ?? ''}:${ctx.verse ?? ''}` : '—'} />
        </Section>
        <Section title="TTS">
          <Row label="source" value={ttsSource} />
        </Section>
      </div>
      <div
        role="separator"
        aria-label="Resize"
        title="Drag to resize"
        className="absolute bottom-0 right-0 size-3 cursor-nwse-resize touch-none border-b-2 border-r-2 border-muted-foreground/50"
        onPointerDown={begin('resize')}
        onPointerMove={move}
        onPointerUp={end}
        onPointerCancel={end}
      />
    </div>
  );
}
