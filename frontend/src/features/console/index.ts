export { ConsoleProvider, useConsole } from './ConsoleContext';
export { useConsoleController, type ConsoleController, type ReadAloudPort } from './useConsoleController';
export type * from './types';
export { stagingItemTtlMs, countdownFraction, deckGroups, DECK_LIMIT, PIN_LIMIT } from './deck';
export { resolvePreviewFollow, buildCursorDiagnostics, navigationAvailability } from './program';
export { loadBibleMetadata, type BibleMetadata } from './bibleMetadata';
export type { HistoryExportFormat } from './history';
