import { memo } from 'react';
import { useOutputsBroadcast } from '@/lib/outputs';
import type { ThemePreset } from '@/lib/theme/types';
import { DisplayMonitor } from './DisplayMonitor';

export interface OutputPreviewTileProps {
  preset: ThemePreset | null | undefined;
  dimmed?: boolean;
  className?: string;
  portionText?: string;
}

/** The monitor of one output: the live broadcast state drawn with the theme that output shows. */
export const OutputPreviewTile = memo(function OutputPreviewTile({
  preset,
  dimmed = false,
  className,
  portionText,
}: OutputPreviewTileProps) {
  const { broadcast } = useOutputsBroadcast();
  return (
    <DisplayMonitor
      verse={broadcast.programVerse}
      translationCode={broadcast.translationCode}
      banner={broadcast.banner}
      highlight={broadcast.highlight}
      preset={preset}
      dimmed={dimmed}
      className={className}
      portionText={portionText}
    />
  );
});
