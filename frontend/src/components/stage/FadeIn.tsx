import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { prefersReducedMotion } from '@/lib/motion';

/**
 * How long a fade's animation lasts after the content is fully shown. Near its end an animation
 * makes the engine tick the page's main thread every frame; a fade that ends 200 ms after it began
 * did so for every verse. Held this long, the next verse replaces it first.
 */
const HOLD_MS = 60_000;

/**
 * Fades its content in when created, and again whenever `replay` changes (skipped with reduced
 * motion). The element stays a layer of its own, so a fade neither promotes nor demotes it: the
 * compositor runs it without drawing the page again.
 */
export function FadeIn({ children, ms = 200, replay, className, style }: { children: ReactNode; ms?: number; replay?: string; className?: string; style?: CSSProperties }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof el.animate !== 'function') return;
    if (prefersReducedMotion()) return;
    const total = ms + HOLD_MS;
    const fade = el.animate(
      [
        { opacity: 0, easing: 'ease-out' },
        { opacity: 1, offset: ms / total },
        { opacity: 1 },
      ],
      { duration: total },
    );
    return () => fade.cancel();
  }, [ms, replay]);
  return (
    <div ref={ref} className={className} style={{ willChange: 'opacity', ...style }}>
      {children}
    </div>
  );
}
