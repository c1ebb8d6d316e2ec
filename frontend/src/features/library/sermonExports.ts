// What each export button does: build the content, hand it over, and tell the operator.
import { toast } from '@/lib/toast';
import { reportBugToast } from '../../lib/bugReport';
import { copyText, quotesToMarkdown, quotesToPlainTextFile, quotesToText, saveFile, TEXT_TYPES } from './exports';
import { exportBaseName } from './format';
import { markdownToPlainText } from './markdown';
import type { SermonDetail } from './types';

export type OutlineExport = 'clipboard' | 'pdf' | 'docx' | 'text' | 'markdown';
export type QuotesExport = 'text' | 'markdown';

const OUTLINE_FAILED = 'Could not export the outline.';
const QUOTES_FAILED = 'Could not export the quotes.';
const COPY_FAILED = 'Could not copy to the clipboard.';

export async function exportOutline(sermon: SermonDetail, kind: OutlineExport): Promise<void> {
  const outline = sermon.outline?.outline_md ?? '';
  const base = exportBaseName(sermon.title);
  if (kind === 'clipboard') {
    try {
      await copyText(markdownToPlainText(outline));
      toast.success('Outline copied');
    } catch {
      reportBugToast(COPY_FAILED);
    }
    return;
  }
  try {
    switch (kind) {
      case 'markdown':
        await saveFile(`${base}-outline.md`, outline, TEXT_TYPES.markdown, OUTLINE_FAILED);
        break;
      case 'text':
        await saveFile(`${base}-outline.txt`, markdownToPlainText(outline), TEXT_TYPES.plain, OUTLINE_FAILED);
        break;
      case 'docx': {
        const { buildOutlineDocx } = await import('./outlineDocx');
        await saveFile(`${base}-outline.docx`, await buildOutlineDocx(outline, sermon.title), TEXT_TYPES.docx, OUTLINE_FAILED);
        break;
      }
      case 'pdf': {
        const { printOutline } = await import('./outlinePrint');
        await printOutline(outline, sermon.title || 'Sermon outline');
        toast('Opening print dialog', { description: 'Choose “Save as PDF” as the destination.' });
        break;
      }
    }
  } catch (err) {
    console.warn('Outline export failed:', err);
    reportBugToast(OUTLINE_FAILED);
  }
}

export async function exportQuotes(sermon: SermonDetail, kind: QuotesExport): Promise<void> {
  const base = exportBaseName(sermon.title);
  try {
    if (kind === 'markdown') await saveFile(`${base}-quotes.md`, quotesToMarkdown(sermon.quotes), TEXT_TYPES.markdown, QUOTES_FAILED);
    else await saveFile(`${base}-quotes.txt`, quotesToPlainTextFile(sermon.quotes), TEXT_TYPES.plain, QUOTES_FAILED);
  } catch (err) {
    console.warn('Quotes export failed:', err);
    reportBugToast(QUOTES_FAILED);
  }
}

export async function copyQuotes(sermon: SermonDetail): Promise<void> {
  try {
    await copyText(quotesToText(sermon.quotes));
    toast.success(`${sermon.quotes.length} quotes copied`);
  } catch {
    reportBugToast(COPY_FAILED);
  }
}

export function downloadTranscript(sermon: SermonDetail): Promise<boolean> {
  return saveFile(`${exportBaseName(sermon.title)}-transcript.txt`, sermon.transcript, TEXT_TYPES.plain);
}

/** Copies text and confirms it with `done`; a refusal gets `failed`. */
export async function copyWithToast(text: string, done: string, failed = COPY_FAILED): Promise<void> {
  try {
    await copyText(text);
    toast.success(done);
  } catch {
    reportBugToast(failed);
  }
}
