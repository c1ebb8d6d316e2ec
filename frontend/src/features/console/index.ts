// The live console, as the control page puts it together: the controller and its context, the
// panels, the dialogs and the page-wide hooks. Other folders import the console from here only.
export { ConsoleProvider, useConsoleActions, useConsoleValue, useConsoleView } from './ConsoleContext';
export { useConsoleController } from './controller/useConsoleController';
export { ConsoleHeader } from './ConsoleHeader';
export { LeaveGuard } from './LeaveGuard';
export { MonitorsCard } from './MonitorsCard';
export { OnDeckCard } from './OnDeckCard';
export { PanelBoundary } from './PanelBoundary';
export { AnnouncementCard } from './panels/AnnouncementCard';
export { BibleReader } from './panels/BibleReader';
export { AlertBannerDialog, AsrInstallDialog, SaveSermonDialog } from './panels/consoleDialogs';
export { DiagnosticsOverlay } from './panels/lateDiagnostics';
export { OfflineBanner } from './panels/OfflineBanner';
export { useReadAloud } from './panels/useReadAloud';
export { sermonScriptures } from './rules/sermon';
export { TranscriptCard } from './TranscriptCard';
export { useConsoleCommands } from './controller/useConsoleCommands';
export { useResetNotice } from './useResetNotice';
