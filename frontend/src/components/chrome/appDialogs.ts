import type { AppDialogComponents } from '../../providers/AppDialogsProvider';

/** The application dialogs the root layout mounts: settings, help, Output Center and Theme Designer.
 *  Each is added here as its module lands. */
export const APP_DIALOGS: AppDialogComponents = {};
