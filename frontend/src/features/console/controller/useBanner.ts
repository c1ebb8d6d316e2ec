// The alert banner: firing and clearing it in the operator's order, and clearing it by itself
// once its loops have run.
import { useCallback, useEffect, useRef } from 'react';
import { toast } from '@/lib/toast';
import { reportBugToast } from '@/lib/bugReport';
import type { AlertBanner } from '@/lib/scripture';
import { postBanner, postBannerClear } from '../api';
import type { BannerForm } from '../types';
import type { ConsoleCore } from './useConsoleState';

export function useBanner(core: ConsoleCore) {
  const { ref, update, set, lanes } = core;
  const bannerTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelBannerTimer = useCallback(() => {
    if (bannerTimer.current !== null) clearTimeout(bannerTimer.current);
    bannerTimer.current = null;
  }, []);
  // A fire answered after the console went sets no auto-clear.
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      cancelBannerTimer();
    };
  }, [cancelBannerTimer]);

  const setBannerForm = useCallback((patch: Partial<BannerForm>) => update((s) => ({ ...s, bannerForm: { ...s.bannerForm, ...patch } })), [update]);

  const clearBanner = useCallback(
    () =>
      lanes.run('banner', async () => {
        cancelBannerTimer();
        const before = ref.current.banner;
        set({ banner: null });
        const session = ref.current.sessionId;
        if (session && (await postBannerClear(session))) toast.success('Banner cleared');
        else {
          set({ banner: before });
          reportBugToast('Failed to clear banner');
        }
      }),
    [lanes, set, cancelBannerTimer],
  );

  const fireBanner = useCallback(() => {
    const form = ref.current.bannerForm;
    const text = form.text.trim();
    if (!text) return Promise.resolve();
    return lanes.run('banner', async () => {
      cancelBannerTimer();
      const before = ref.current.banner;
      const banner: AlertBanner = { type: 'display_banner', text, background: form.background, scroll_speed: form.scrollSpeed, scroll_count: form.scrollCount };
      update((s) => ({ ...s, banner, bannerForm: { ...s.bannerForm, firing: true } }));
      const session = ref.current.sessionId;
      if (session && (await postBanner(session, banner))) {
        toast.success('Banner shown');
        if (banner.scroll_count > 0 && !gone.current) {
          bannerTimer.current = setTimeout(() => {
            bannerTimer.current = null;
            void clearBanner();
          }, 10000 * banner.scroll_count + 750);
        }
      } else {
        set({ banner: before });
        reportBugToast('Failed to fire banner');
      }
      setBannerForm({ firing: false });
    });
  }, [lanes, update, set, setBannerForm, clearBanner, cancelBannerTimer]);

  return { setBannerForm, clearBanner, fireBanner, cancelBannerTimer };
}
