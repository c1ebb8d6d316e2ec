// The console's dialogs that open only on demand: their code is fetched the first time one opens.
import type { ComponentType } from 'react';
import { lazyDialog } from '@/components/late/lazyDialog';

export const AlertBannerDialog = lazyDialog('Alert banner', () => import('./AlertBannerDialog'), (m) => m.AlertBannerDialog);

type OpenChange = { onOpenChange: (open: boolean) => void };

/** A dialog that closes through a callback of its own; the caller passes what calling its opening off does. */
function closingByItself<P extends object>(Dialog: ComponentType<P>): ComponentType<P & OpenChange> {
  return function ClosingByItself({ onOpenChange: _, ...props }: P & OpenChange) {
    return <Dialog {...(props as P)} />;
  };
}

export const SaveSermonDialog = lazyDialog('Save sermon', () => import('./SaveSermonDialog'), (m) => closingByItself(m.SaveSermonDialog));
export const AsrInstallDialog = lazyDialog('Voice engine', () => import('./AsrInstallDialog'), (m) => closingByItself(m.AsrInstallDialog));
