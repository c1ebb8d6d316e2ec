// What stands around the stage: the floating tool palette and the footer with the preview verses
// and the zoom controls.
import type { ReactNode } from 'react';
import { CircleIcon, MinusIcon, MousePointer2Icon, SquareIcon, ZoomInIcon, ZoomOutIcon } from 'lucide-react';
import { cn } from '@/components/ui/cn';
import { PREVIEW_VERSES } from '@/lib/theme/constants';
import { ZOOM_STEP, type DesignTool } from './geometry';

export const TOOLS: { tool: DesignTool; label: string; key: string; Icon: typeof SquareIcon }[] = [
  { tool: 'select', label: 'Select', key: 'V', Icon: MousePointer2Icon },
  { tool: 'rect', label: 'Rectangle', key: 'R', Icon: SquareIcon },
  { tool: 'ellipse', label: 'Ellipse', key: 'O', Icon: CircleIcon },
  { tool: 'line', label: 'Line', key: 'L', Icon: MinusIcon },
];

export function ToolPalette({ activeTool, onToolChange }: { activeTool: DesignTool; onToolChange: (tool: DesignTool) => void }) {
  return (
    <div className="absolute left-3 top-3 z-20 flex gap-1 rounded-lg border border-border bg-background/90 p-1 shadow-md">
      {TOOLS.map(({ tool, label, key, Icon }) => (
        <button
          key={tool}
          type="button"
          aria-label={`${label} (${key})`}
          title={`${label} — ${key}`}
          aria-pressed={activeTool === tool}
          onClick={() => onToolChange(tool)}
          className={cn(
            'inline-flex size-8 items-center justify-center rounded-md',
            activeTool === tool ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-accent',
          )}
        >
          <Icon className="size-4" />
        </button>
      ))}
    </div>
  );
}

function PreviewButton({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={cn('rounded-md border border-border px-2 py-0.5', active ? 'bg-primary text-primary-foreground' : 'hover:bg-accent')}
    >
      {children}
    </button>
  );
}

export function CanvasFooter({
  hasLiveVerse,
  previewIndex,
  onPreview,
  scale,
  zoomBy,
  resetZoom,
}: {
  hasLiveVerse: boolean;
  /** The chosen preview verse, or null for the live verse. */
  previewIndex: number | null;
  onPreview: (index: number | null) => void;
  scale: number;
  zoomBy: (factor: number) => void;
  resetZoom: () => void;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2 border-t border-border px-3 py-2 text-xs text-muted-foreground">
      <span>Preview</span>
      {hasLiveVerse && (
        <PreviewButton active={previewIndex === null} onClick={() => onPreview(null)}>
          Live verse
        </PreviewButton>
      )}
      {PREVIEW_VERSES.map((v, i) => (
        <PreviewButton key={v.reference} active={previewIndex === i || (previewIndex === null && !hasLiveVerse && i === 0)} onClick={() => onPreview(i)}>
          {v.reference}
        </PreviewButton>
      ))}
      <span>· drag any element · arrows nudge</span>
      <div className="ml-auto flex items-center gap-1">
        <button type="button" aria-label="Zoom out" title="Zoom out (⌘ + scroll)" onClick={() => zoomBy(1 / ZOOM_STEP)} className="rounded p-1 hover:bg-accent">
          <ZoomOutIcon className="size-4" />
        </button>
        <button
          type="button"
          aria-label="Reset zoom to fit"
          title="Reset zoom to fit"
          onClick={resetZoom}
          className="min-w-12 rounded px-1 py-0.5 text-center tabular-nums hover:bg-accent"
        >
          {Math.round(100 * scale)}%
        </button>
        <button type="button" aria-label="Zoom in" title="Zoom in (⌘ + scroll)" onClick={() => zoomBy(ZOOM_STEP)} className="rounded p-1 hover:bg-accent">
          <ZoomInIcon className="size-4" />
        </button>
        <span className="ml-2 tabular-nums">1920×1080</span>
      </div>
    </div>
  );
}
