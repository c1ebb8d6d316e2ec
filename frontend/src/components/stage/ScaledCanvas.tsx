import type { ReactNode } from 'react';
import { STAGE_H, STAGE_W } from '@/lib/theme/constants';
import { useElementSize } from './useElementSize';

/** Fills its positioned parent and shows the 1920 by 1080 stage scaled to fit, letterboxed. */
export function ScaledCanvas({ children }: { children: ReactNode }) {
  const { ref, width, height } = useElementSize<HTMLDivElement>();
  const scale = width > 0 && height > 0 ? Math.min(width / STAGE_W, height / STAGE_H) : 0;
  return (
    <div ref={ref} className="absolute inset-0 overflow-hidden" data-scaled-canvas="">
      <div
        style={{
          position: 'absolute',
          left: '50%',
          top: '50%',
          width: STAGE_W,
          height: STAGE_H,
          transform: `translate(-50%, -50%) scale(${scale})`,
          transformOrigin: 'center center',
        }}
      >
        {children}
      </div>
    </div>
  );
}
