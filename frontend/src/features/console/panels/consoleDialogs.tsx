// The console's dialogs that open only on demand: their code is fetched the first time one opens.
import { lazyDialog } from '@/components/chrome/lazyDialog';
import type { AsrInstallDialogProps } from './AsrInstallDialog';
import type { SaveSermonDialogProps } from './SaveSermonDialog';

export const AlertBannerDialog = lazyDialog('Alert banner', () => import('./AlertBannerDialog'), (m) => m.AlertBannerDialog);

/** Calling the opening off skips saving, as closing the dialog does. */
export const SaveSermonDialog = lazyDialog(
  'Save sermon',
  () => import('./SaveSermonDialog'),
  (m) =>
    function SaveSermon({ onOpenChange: _, ...p }: SaveSermonDialogProps & { onOpenChange: (open: boolean) => void }) {
      return <m.SaveSermonDialog {...p} />;
    },
);

/** Calling the opening off is a cancel. */
export const AsrInstallDialog = lazyDialog(
  'Voice engine',
  () => import('./AsrInstallDialog'),
  (m) =>
    function AsrInstall({ onOpenChange: _, ...p }: AsrInstallDialogProps & { onOpenChange: (open: boolean) => void }) {
      return <m.AsrInstallDialog {...p} />;
    },
);
