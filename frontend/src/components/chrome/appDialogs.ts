import type { AppDialogComponents } from '../../providers/AppDialogsProvider';
import { HelpDialog } from '../../features/help';
import { OutputCenter } from '../../features/outputs';
import { SettingsDialog } from '../../features/settings';
import { ThemeDesignerDialog } from '../../features/themeDesigner';

/** The application dialogs the root layout mounts: settings, help, Output Center and Theme Designer.
 *  Each is added here as its module lands. */
export const APP_DIALOGS: AppDialogComponents = {
  settings: SettingsDialog,
  help: HelpDialog,
  outputs: OutputCenter,
  design: ThemeDesignerDialog,
};
