export { OutputCenter } from './OutputCenter';
export { MainDisplayCard } from './MainDisplayCard';
export { CustomChannelCard } from './CustomChannelCard';
export { ThemePicker } from './ThemePicker';
export type { ThemePickerProps } from './ThemePicker';
export { useDisplayUrls } from './useDisplayUrls';
export { outputTypeIcon } from './rules';
