// The broadcast history: appending without consecutive repeats, and the CSV / XLSX / JSON exports.
import { formatElapsed } from './format';
import type { HistoryEntry } from '../types';

/** Appends the entries in order, skipping each whose verse repeats the one just before it. */
export function appendHistorySkippingConsecutiveDupes(history: HistoryEntry[], entries: HistoryEntry[]): HistoryEntry[] {
  if (entries.length === 0) return history;
  const out = [...history];
  for (const entry of entries) {
    if (out.length > 0 && out[out.length - 1].verse.canonical === entry.verse.canonical) continue;
    out.push(entry);
  }
  return out;
}

export type HistoryExportFormat = 'csv' | 'excel' | 'json';

export const HISTORY_COLUMNS = ['Timestamp', 'SessionTime', 'Reference', 'Text', 'Canonical'] as const;
export type HistoryRow = Record<(typeof HISTORY_COLUMNS)[number], string>;


/** The export's rows, oldest first. */
export function historyRows(history: HistoryEntry[], formatTime: (ms: number) => string = (ms) => new Date(ms).toLocaleString()): HistoryRow[] {
  return history.map((e) => ({
    Timestamp: formatTime(e.detectedAt),
    SessionTime: formatElapsed(e.streamElapsedMs),
    Reference: e.verse.reference,
    Text: e.verse.text,
    Canonical: e.verse.canonical,
  }));
}

const csvField = (value: string) => `"${value.replace(/"/g, '""')}"`;

/** Every value quoted, inner quotes doubled, lines joined by "\n" with none after the last. */
export function historyCsv(rows: HistoryRow[]): string {
  const lines = [HISTORY_COLUMNS.join(',')];
  for (const row of rows) lines.push(HISTORY_COLUMNS.map((c) => csvField(row[c])).join(','));
  return lines.join('\n');
}

export function historyJson(rows: HistoryRow[]): string {
  return JSON.stringify(rows, null, 2);
}

/** Header row, then one text cell per column and entry, for the "Scriptures" sheet. */
export function historySheetData(rows: HistoryRow[]) {
  return [
    HISTORY_COLUMNS.map((c) => ({ value: c, type: String })),
    ...rows.map((row) => HISTORY_COLUMNS.map((c) => ({ value: row[c], type: String }))),
  ];
}

export const HISTORY_SHEET_NAME = 'Scriptures';

export function historyFileName(sessionId: string, format: HistoryExportFormat): string {
  const ext = format === 'excel' ? 'xlsx' : format;
  return `veltrane-history-${sessionId}.${ext}`;
}

/** The export as a file blob. */
export async function historyBlob(history: HistoryEntry[], format: HistoryExportFormat): Promise<Blob> {
  const rows = historyRows(history);
  if (format === 'json') return new Blob([historyJson(rows)], { type: 'application/json' });
  if (format === 'csv') return new Blob([historyCsv(rows)], { type: 'text/csv' });
  const { default: writeExcelFile } = await import('write-excel-file/browser');
  return writeExcelFile(historySheetData(rows) as never, { sheet: HISTORY_SHEET_NAME }).toBlob();
}

