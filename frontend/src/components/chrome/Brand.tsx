import { useId } from 'react';

/**
 * The brand mark: a blue rounded square with a white gem outline, drawn on a 28 by 28 grid. Its
 * size is in px, or any CSS length (a custom property, say).
 */
export function VeltraneMark({ size = 24 }: { size?: number | string }) {
  // Several marks can share a page; each needs its own gradient id.
  const gradientId = `veltrane-mark-${useId().replace(/:/g, '')}`;
  return (
    <svg
      {...(typeof size === 'number' ? { width: size, height: size } : { style: { width: size, height: size } })}
      viewBox="0 0 28 28"
      fill="none"
      aria-hidden="true"
      className="shrink-0"
    >
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="28" y2="28" gradientUnits="userSpaceOnUse">
          <stop offset="0" stopColor="#3B82F6" />
          <stop offset="1" stopColor="#1D4ED8" />
        </linearGradient>
      </defs>
      <rect width="28" height="28" rx="8" fill={`url(#${gradientId})`} />
      <path
        d="M14 6.5l5 4-5 11-5-11 5-4z"
        stroke="#fff"
        strokeOpacity="0.95"
        strokeWidth="1.6"
        strokeLinejoin="round"
      />
    </svg>
  );
}

/** The mark and, unless compact, the word "Veltrane." in the display font. */
export function Brand({ compact = false }: { compact?: boolean }) {
  return (
    <span className="inline-flex select-none items-center gap-2">
      <VeltraneMark size={22} />
      {!compact && (
        <span className="font-display text-[22px] font-semibold leading-none tracking-tight text-foreground">
          Veltrane<span className="text-veltrane-500">.</span>
        </span>
      )}
    </span>
  );
}
