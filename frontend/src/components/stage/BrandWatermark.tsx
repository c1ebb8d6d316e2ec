import { VeltraneMark } from '@/components/chrome/Brand';
import { useElementSize } from './useElementSize';

/** The faint brand placeholder shown wherever no verse is on screen; scales with its own width. */
export function BrandWatermark() {
  const { ref, width } = useElementSize<HTMLDivElement>();
  return (
    <div
      ref={ref}
      aria-hidden="true"
      data-watermark=""
      className="pointer-events-none absolute inset-0 flex select-none flex-col items-center justify-center"
      style={{ gap: width * 0.02, opacity: 0.25, filter: 'grayscale(1)' }}
    >
      {width > 0 && (
        <>
          <VeltraneMark size={Math.round(width * 0.1)} />
          <span
            style={{
              fontFamily: 'var(--font-display)',
              fontSize: width * 0.07,
              fontWeight: 600,
              lineHeight: 1,
              letterSpacing: '-0.025em',
              color: 'currentColor',
            }}
          >
            Veltrane
          </span>
        </>
      )}
    </div>
  );
}
