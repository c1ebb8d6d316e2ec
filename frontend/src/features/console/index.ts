export { ConsoleProvider, useConsole } from './ConsoleContext';
export { useConsoleController, type ConsoleController, type ReadAloudPort } from './controller/useConsoleController';
export type * from './types';
export { stagingItemTtlMs, countdownFraction, deckGroups, DECK_LIMIT, PIN_LIMIT } from './rules/deck';
export { resolvePreviewFollow, buildCursorDiagnostics, navigationAvailability } from './rules/program';
export { loadBibleMetadata, type BibleMetadata } from './bibleMetadata';
export type { HistoryExportFormat } from './rules/history';
