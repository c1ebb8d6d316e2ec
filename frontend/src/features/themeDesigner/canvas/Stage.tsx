import { useEffect, useRef, useState } from 'react';
import { cn } from '@/components/ui/cn';
import { themeStageProps } from '@/components/stage/themeBinding';
import { VerseStage } from '@/components/stage/VerseStage';
import type { ScriptureVerse } from '@/lib/scripture';
import { PREVIEW_VERSES, STAGE_H, STAGE_W } from '@/lib/theme/constants';
import { registerCustomFont } from '@/lib/theme/fonts';
import { isTransparentPreset, stageStyle } from '@/lib/theme/geometry';
import type { ThemePreset } from '@/lib/theme/types';
import type { DesignerSelection } from '../selection';
import { CanvasFooter, ToolPalette } from './CanvasChrome';
import { EditLayer, rectStyle } from './EditLayer';
import type { DesignTool } from './geometry';
import { nudgeChanges, type GestureFrame } from './gestures';
import { useMeasuredStage } from './measure';
import { useCanvasZoom } from './useCanvasZoom';
import { applyChanges, useStageGestures, type CanvasEdits } from './useStageGestures';
import { useToolKeys } from './useToolKeys';

export interface StageProps extends CanvasEdits {
  draft: ThemePreset;
  selection: DesignerSelection;
  activeTool: DesignTool;
  onToolChange: (tool: DesignTool) => void;
  replayNonce: number;
  lastVerse: ScriptureVerse | null;
  translationLabel?: string;
  className?: string;
}

/** The designer's canvas: the draft on the 1920 by 1080 stage, with selection, moves, resizing and drawing. */
export function Stage(props: StageProps) {
  const { draft, selection, activeTool, onToolChange, replayNonce, lastVerse, translationLabel, className } = props;
  const [previewIndex, setPreviewIndex] = useState<number | null>(null);
  const zoom = useCanvasZoom();
  const inner = useRef<HTMLDivElement>(null);
  const { measured, current: measuredNow } = useMeasuredStage(inner, zoom.scale, draft);

  useEffect(() => registerCustomFont(draft.custom_font ?? null), [draft.custom_font]);

  const frame = (): GestureFrame => {
    const r = zoom.stageRef.current?.getBoundingClientRect();
    return {
      draft: props.draft,
      multi: { shapeIds: props.selection.multiShapeIds, elementKeys: props.selection.multiElementKeys },
      boxes: measuredNow().boxes,
      screen: { width: r?.width ?? 0, height: r?.height ?? 0 },
    };
  };
  const gestures = useStageGestures(zoom.stageRef, { frame, edits: props, selection, activeTool, onToolChange });
  useToolKeys(onToolChange, gestures.cancel);

  // The shown verse: a chosen preview, else the Program verse, else the first preview.
  const preview = previewIndex !== null ? PREVIEW_VERSES[previewIndex] : null;
  const shown = preview ?? (lastVerse ? { reference: lastVerse.reference, text: lastVerse.text } : PREVIEW_VERSES[0]);
  const transparent = isTransparentPreset(draft);
  const chrome = zoom.scale > 0 ? 1 / zoom.scale : 1;

  return (
    <div className={cn('relative flex min-h-0 min-w-0 flex-col bg-[#0b0c0f]', className)} data-designer-canvas="">
      <ToolPalette activeTool={activeTool} onToolChange={onToolChange} />

      <div ref={zoom.areaRef} className="relative min-h-0 flex-1 overflow-auto" data-canvas-area="">
        {zoom.fitted.width > 0 && (
          <div className="flex min-h-full min-w-full items-center justify-center" style={{ padding: 16, width: 'max-content', height: 'max-content', minWidth: '100%', minHeight: '100%' }}>
            <div
              ref={zoom.stageRef}
              data-designer-stage=""
              className={cn('relative shrink-0 overflow-hidden shadow-2xl', transparent ? 'transparency-grid' : 'display-stage')}
              style={{ width: zoom.display.width, height: zoom.display.height }}
            >
              {!transparent && <div className="absolute inset-0" style={stageStyle(draft)} />}
              <div
                ref={inner}
                style={{ position: 'absolute', left: 0, top: 0, width: STAGE_W, height: STAGE_H, transform: `scale(${zoom.scale})`, transformOrigin: '0 0' }}
              >
                <VerseStage
                  key={`${shown.reference}|${replayNonce}`}
                  verse={{ reference: shown.reference, text: shown.text, canonical: shown.reference }}
                  translationLabel={translationLabel ?? 'KJV'}
                  isNew
                  animation={draft.animation}
                  {...themeStageProps(draft, false)}
                  selectable={{
                    selectedKey: selection.elementKey,
                    selectedShapeId: selection.shapeId,
                    multiKeys: selection.multiElementKeys,
                    multiShapeIds: selection.multiShapeIds,
                  }}
                  chromeScale={zoom.scale}
                />
                <EditLayer
                  draft={draft}
                  selection={selection}
                  measured={measured}
                  handlers={gestures.handlers}
                  onNudge={(key, dir, shift) => applyChanges(nudgeChanges(key, dir, shift, frame()), props)}
                  chrome={chrome}
                  guides={gestures.guides}
                  marquee={gestures.marquee}
                />
                {activeTool !== 'select' && (
                  <div className="absolute inset-0" style={{ cursor: 'crosshair' }} onPointerDown={gestures.handlers.onDrawDown} data-draw-layer="">
                    {gestures.drawing && (
                      <div
                        style={{
                          ...rectStyle(gestures.drawing),
                          outline: `${chrome}px dashed #fff`,
                          borderRadius: activeTool === 'ellipse' ? '50%' : undefined,
                          pointerEvents: 'none',
                        }}
                      />
                    )}
                  </div>
                )}
              </div>
            </div>
          </div>
        )}
      </div>

      <CanvasFooter
        hasLiveVerse={!!lastVerse}
        previewIndex={previewIndex}
        onPreview={setPreviewIndex}
        scale={zoom.scale}
        zoomBy={zoom.zoomBy}
        resetZoom={zoom.resetZoom}
      />
    </div>
  );
}
