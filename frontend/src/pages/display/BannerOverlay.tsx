import { useEffect, useState } from 'react';
import type { AlertBanner } from '@/lib/scripture';

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

function BannerBand({ banner }: { banner: AlertBanner }) {
  const width = useWindowWidth();
  const count = banner.scroll_count > 0 ? Math.floor(banner.scroll_count) : 0;
  const speed = Math.max(1, banner.scroll_speed);
  const [finished, setFinished] = useState(false);
  const scrolling = count > 0 && !finished;
  const { text } = banner;

  return (
    <div
      role="status"
      aria-live="polite"
      data-banner=""
      data-scrolling={scrolling ? 'true' : 'false'}
      className="pointer-events-none fixed inset-x-0 bottom-0 z-20 flex items-center overflow-hidden shadow-[0_-12px_40px_rgba(0,0,0,0.55)]"
      style={{ minHeight: '14vh', background: banner.background }}
    >
      {scrolling ? (
        <span
          className="banner-scroll inline-block min-w-full px-8 text-[36px] font-semibold text-white md:text-[48px]"
          style={{ animationDuration: `${(2 * width) / speed}s`, animationIterationCount: count }}
          onAnimationEnd={() => setFinished(true)}
        >
          {text}
        </span>
      ) : (
        <span className="w-full truncate px-8 text-center text-[36px] font-semibold text-white md:text-[48px]">{text}</span>
      )}
    </div>
  );
}

/** The alert banner along the bottom of the display; a changed text, speed or count scrolls again. */
export function BannerOverlay({ banner }: { banner: AlertBanner }) {
  return <BannerBand key={`${banner.text}\u0000${banner.scroll_speed}\u0000${banner.scroll_count}`} banner={banner} />;
}
