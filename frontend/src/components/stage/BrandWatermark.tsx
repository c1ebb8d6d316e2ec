import { VeltraneMark } from '@/components/chrome/Brand';
import { useSizeStyle } from './useSizeStyle';

/** The watermark's measures for a box `width` px wide: it scales with the box's width. */
export function watermarkSizes(width: number) {
  return {
    '--watermark-gap': `${width * 0.02}px`,
    '--watermark-mark': `${Math.round(width * 0.1)}px`,
    '--watermark-name': `${width * 0.07}px`,
  };
}

/** The faint brand placeholder shown wherever no verse is on screen; scales with its own width. */
export function BrandWatermark() {
  const ref = useSizeStyle((width) => watermarkSizes(width));
  return (
    <div
      ref={ref}
      aria-hidden="true"
      data-watermark=""
      className="pointer-events-none absolute inset-0 flex select-none flex-col items-center justify-center"
      style={{ gap: 'var(--watermark-gap)', opacity: 0.25, filter: 'grayscale(1)' }}
    >
      <VeltraneMark size="var(--watermark-mark)" />
      <span
        style={{
          fontFamily: 'var(--font-display)',
          fontSize: 'var(--watermark-name)',
          fontWeight: 600,
          lineHeight: 1,
          letterSpacing: '-0.025em',
          color: 'currentColor',
        }}
      >
        Veltrane
      </span>
    </div>
  );
}
