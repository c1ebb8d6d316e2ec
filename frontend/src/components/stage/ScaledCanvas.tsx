import type { ReactNode } from 'react';
import { STAGE_H, STAGE_W } from '@/lib/theme/constants';
import { useSizeStyle } from './useSizeStyle';

/** The scale that fits the stage into a box, letterboxed; 0 for a box not laid out. */
export function stageScale(width: number, height: number): number {
  return width > 0 && height > 0 ? Math.min(width / STAGE_W, height / STAGE_H) : 0;
}

/** Fills its positioned parent and shows the 1920 by 1080 stage scaled to fit, letterboxed. */
export function ScaledCanvas({ children }: { children: ReactNode }) {
  const ref = useSizeStyle((width, height) => ({ '--stage-scale': String(stageScale(width, height)) }));
  return (
    <div ref={ref} className="absolute inset-0 overflow-hidden" data-scaled-canvas="">
      <div
        style={{
          position: 'absolute',
          left: '50%',
          top: '50%',
          width: STAGE_W,
          height: STAGE_H,
          transform: 'translate(-50%, -50%) scale(var(--stage-scale, 0))',
          transformOrigin: 'center center',
        }}
      >
        {children}
      </div>
    </div>
  );
}
