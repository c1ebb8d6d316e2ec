import { useEffect } from 'react';
import { cn } from '@/components/ui/cn';
import { PREVIEW_VERSES } from '@/lib/theme/constants';
import { registerCustomFont } from '@/lib/theme/fonts';
import { isTransparentPreset, stageStyle } from '@/lib/theme/geometry';
import type { ThemePreset } from '@/lib/theme/types';
import { ScaledCanvas } from './ScaledCanvas';
import { themeStageProps } from './themeBinding';
import { VerseStage } from './VerseStage';

const SAMPLE = { reference: 'John 3:16', text: PREVIEW_VERSES[0].text, canonical: 'John 3:16' };

/** A theme drawn with a sample verse, for pickers and the library. */
export function ThemeThumbnail({ preset, className }: { preset: ThemePreset | null | undefined; className?: string }) {
  useEffect(() => {
    registerCustomFont(preset?.custom_font ?? null);
  }, [preset?.custom_font]);
  const transparent = isTransparentPreset(preset);
  return (
    <div
      data-theme-thumbnail=""
      className={cn(
        'relative aspect-video w-full overflow-hidden rounded-[6px] border border-white/10',
        transparent ? 'transparency-grid' : 'display-stage',
        className,
      )}
    >
      {!transparent && <div className="absolute inset-0" style={stageStyle(preset)} />}
      <ScaledCanvas>
        <VerseStage verse={SAMPLE} translationLabel="KJV" {...themeStageProps(preset, false)} />
      </ScaledCanvas>
    </div>
  );
}
