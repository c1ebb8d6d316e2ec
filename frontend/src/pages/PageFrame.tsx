import type { ReactNode } from 'react';
import { Brand } from '../components/chrome/Brand';
import { DragRegion } from '../components/chrome/DragRegion';
import { WindowControlsSlot } from '../components/chrome/WindowControlsSlot';

/**
 * The bare frame of a main-window page: a header that moves the frameless window, with the brand
 * and the window controls. Pages whose content has not landed yet show only this.
 */
export function PageFrame({ page, children }: { page: string; children?: ReactNode }) {
  return (
    <main data-page={page} style={{ minHeight: '100vh', display: 'flex', flexDirection: 'column' }}>
      <DragRegion
        data-page-header
        style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', height: 48, padding: '0 0 0 16px' }}
      >
        <Brand />
        <WindowControlsSlot withDivider />
      </DragRegion>
      {children}
    </main>
  );
}
