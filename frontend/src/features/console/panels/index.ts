// The console's panels, by the names the page layout places them under.
export { BibleReader } from './BibleReader';
export { PassageIndicator } from './PassageIndicator';
export { ReadAloudControls, useReadAloud } from './useReadAloud';
export { readAloudText } from './readAloud';
export { findBook, neighbourChapter, loadBibleMetadata } from './bible';
export { DiagnosticsOverlay } from './DiagnosticsOverlay';
export { AsrInstallDialog, InstallLogDetails } from './AsrInstallDialog';
export { useAsrInstall, activateAsrBackend } from './asrInstall';
export { AnnouncementCard } from './AnnouncementCard';
export { compareVersions } from './announcements';
export { OfflineBanner } from './OfflineBanner';
export { AlertBannerDialog } from './AlertBannerDialog';
export { MicQuickSwitch } from './MicQuickSwitch';
export { SaveSermonDialog } from './SaveSermonDialog';
export { InputLevelMeter, AsrEngineBadge, ConfidenceBadge, formatElapsed } from './indicators';
export { OutputsMultiview } from './OutputsMultiview';
export { splitVersePortions } from './portions';
