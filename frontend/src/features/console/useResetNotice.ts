// Tells the operator, once the console has opened, that the reset before this start could not clear
// the settings: the program restarted with them as they were.
import { useEffect } from 'react';
import { toast } from '@/lib/toast';
import { SETTINGS_NOT_CLEARED, takeStartupNotices } from '@/lib/shell/startupNotices';

export const SETTINGS_NOT_CLEARED_TITLE = 'Your settings could not be cleared';
export const SETTINGS_NOT_CLEARED_TEXT = 'Veltrane restarted with your settings unchanged. To try again, use Reset Veltrane in Settings → Data & Reset.';

export function useResetNotice(): void {
  useEffect(() => {
    let live = true;
    void takeStartupNotices().then((notices) => {
      if (live && notices.includes(SETTINGS_NOT_CLEARED))
        toast.warning(SETTINGS_NOT_CLEARED_TITLE, { description: SETTINGS_NOT_CLEARED_TEXT, duration: Infinity, closeButton: true });
    });
    return () => {
      live = false;
    };
  }, []);
}
