// The console's pulsing marks (the newest history entry's dot, the engine's dot while streaming,
// the caret, the listening button's glow). Each runs as a scripted animation of opacity (and, for
// the glow, a transform): the compositor draws it, and the page is not drawn again while it runs.
// (A style-sheet animation would do as much, but the page listens for animation events, and the
// engine then wakes the page's main thread several times a second for every one that runs.)
import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { prefersReducedMotion } from '@/lib/motion';

/** Fades to half and back every 2 s, as the interface's pulse does everywhere. */
const PULSE: Keyframe[] = [{ opacity: 1 }, { opacity: 0.5 }, { opacity: 1 }];
const PULSE_TIMING: KeyframeAnimationOptions = { duration: 2000, iterations: Infinity, easing: 'cubic-bezier(0.4, 0, 0.6, 1)' };

/** The listening button's slow glow: it swells and fades. */
export const GLOW: Keyframe[] = [
  { opacity: 0, transform: 'scale(1)' },
  { opacity: 1, transform: 'scale(1.04, 1.17)' },
  { opacity: 0, transform: 'scale(1)' },
];
export const GLOW_TIMING: KeyframeAnimationOptions = { duration: 2400, iterations: Infinity, easing: 'ease-in-out' };

/** A span that pulses for as long as it is shown (still where the operator asks for reduced motion). */
export function Pulse({
  className,
  style,
  keyframes = PULSE,
  timing = PULSE_TIMING,
  children,
  ...rest
}: {
  className?: string;
  style?: CSSProperties;
  keyframes?: Keyframe[];
  timing?: KeyframeAnimationOptions;
  children?: ReactNode;
  'aria-hidden'?: boolean;
  'aria-label'?: string;
  title?: string;
}) {
  const ref = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof el.animate !== 'function' || prefersReducedMotion()) return;
    const animation = el.animate(keyframes, timing);
    return () => animation.cancel();
  }, [keyframes, timing]);
  return (
    <span ref={ref} data-pulse="" className={className} style={style} {...rest}>
      {children}
    </span>
  );
}
