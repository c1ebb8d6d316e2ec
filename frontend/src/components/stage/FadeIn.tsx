import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { prefersReducedMotion } from '@/lib/motion';

/** Fades its content in once when created (skipped with reduced motion). */
export function FadeIn({ children, ms = 200, className, style }: { children: ReactNode; ms?: number; className?: string; style?: CSSProperties }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof el.animate !== 'function') return;
    if (prefersReducedMotion()) return;
    el.animate([{ opacity: 0 }, { opacity: 1 }], { duration: ms, easing: 'ease-out' });
  }, [ms]);
  return (
    <div ref={ref} className={className} style={style}>
      {children}
    </div>
  );
}
