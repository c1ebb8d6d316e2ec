import type { AppDialogComponents } from '../providers/AppDialogsProvider';
import { lazyDialog } from '../components/late/lazyDialog';

/** The application dialogs the root layout mounts: settings, help, Output Center and Theme Designer.
 *  Their code is fetched when one first opens, so no page pays for them at start-up. */
export const APP_DIALOGS: AppDialogComponents = {
  settings: lazyDialog('Settings', () => import('../features/settings/SettingsDialog'), (m) => m.SettingsDialog),
  help: lazyDialog('Help', () => import('../features/help/HelpDialog'), (m) => m.HelpDialog),
  outputs: lazyDialog('Output Center', () => import('../features/outputs/OutputCenter'), (m) => m.OutputCenter),
  design: lazyDialog('Theme Designer', () => import('../features/themeDesigner/ThemeDesignerDialog'), (m) => m.ThemeDesignerDialog),
};
