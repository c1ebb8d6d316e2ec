// The console's panels, by the names the page layout places them under.
export { BibleReader } from './BibleReader';
export { PassageIndicator } from './PassageIndicator';
export { ReadAloudControls, useReadAloud } from './useReadAloud';
export { readAloudText } from './readAloud';
export { findBook, neighbourChapter, loadBibleMetadata } from './bible';
