import { useEffect } from 'react';
import { checkForUpdate, isInsideShell } from '../../lib/shell';
import { isDisplayPath } from '../../providers/zoom';
import { offerUpdate } from './updateOffer';

export const UPDATE_CHECK_DELAY_MS = 4000;

let checkedThisPageLoad = false;

/** Checks for an update once per page load, inside the desktop shell and off display pages. */
export function BackendUrlInitializer() {
  useEffect(() => {
    if (!isInsideShell() || isDisplayPath(window.location.pathname)) return;
    let cancelled = false;
    const timer = window.setTimeout(() => {
      if (checkedThisPageLoad) return;
      checkedThisPageLoad = true;
      void checkForUpdate().then((update) => {
        if (!cancelled && update) offerUpdate(update.version);
      });
    }, UPDATE_CHECK_DELAY_MS);
    return () => {
      cancelled = true;
      window.clearTimeout(timer);
    };
  }, []);
  return null;
}
