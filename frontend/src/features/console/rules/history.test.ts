import { describe, expect, it, vi } from 'vitest';
import { historyBlob, historyCsv, historyFileName, historyRows, historySheetData } from './history';
import type { HistoryEntry } from '../types';

const entry = (text: string, elapsed: number): HistoryEntry => ({
  verse: { reference: 'John 3:16', canonical: 'JHN:3:16', book: 'John', chapter: 3, verse: 16, text },
  detectedAt: 0,
  streamElapsedMs: elapsed,
  detectionLatencyMs: null,
});

describe('history export', () => {
  const rows = historyRows([entry('He said "Go", and went', 75 * 60000 + 3000), entry('plain', -5)], () => 'T');

  it('writes CSV with every value quoted, inner quotes doubled and no newline after the last row', () => {
    expect(historyCsv(rows)).toBe(
      'Timestamp,SessionTime,Reference,Text,Canonical\n' +
        '"T","75:03","John 3:16","He said ""Go"", and went","JHN:3:16"\n' +
        '"T","00:00","John 3:16","plain","JHN:3:16"',
    );
  });

  it('writes JSON rows with the column keys, indented by two blanks', async () => {
    const blob = await historyBlob([entry('x', 1000)], 'json');
    expect(blob.type).toBe('application/json');
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(blob);
    });
    expect(text).toContain('\n  {\n    "Timestamp"');
    expect(Object.keys(JSON.parse(text)[0])).toEqual(['Timestamp', 'SessionTime', 'Reference', 'Text', 'Canonical']);
  });

  it('builds the sheet as a header row and text cells, written to a sheet named Scriptures', async () => {
    const data = historySheetData(rows);
    expect(data[0].map((c) => c.value)).toEqual(['Timestamp', 'SessionTime', 'Reference', 'Text', 'Canonical']);
    expect(data[1].every((c) => c.type === String)).toBe(true);
    const write = vi.fn(() => ({ toBlob: async () => new Blob(['xlsx']) }));
    vi.doMock('write-excel-file/browser', () => ({ default: write }));
    await historyBlob([entry('x', 0)], 'excel');
    expect(write).toHaveBeenCalledWith(expect.any(Array), { sheet: 'Scriptures' });
    vi.doUnmock('write-excel-file/browser');
  });

  it.each([
    ['csv', 'veltrane-history-ABC234.csv'],
    ['excel', 'veltrane-history-ABC234.xlsx'],
    ['json', 'veltrane-history-ABC234.json'],
  ] as const)('names the %s file', (format, name) => expect(historyFileName('ABC234', format)).toBe(name));
});
