import { downloadWithToast } from '../../lib/download';
import { markdownToPlainText } from './markdown';
import type { SermonQuote } from './types';

/** Quotes as Markdown block quotes, with their context as an attribution line. */
export function quotesToMarkdown(quotes: readonly SermonQuote[]): string {
  return quotes
    .map((q) => (q.context ? `> ${q.quote_text}\n>\n> — ${q.context}` : `> ${q.quote_text}`))
    .join('\n\n');
}

/** Quotes in curly quotation marks, each followed by its context; the clipboard's layout. */
export function quotesToText(quotes: readonly SermonQuote[]): string {
  return quotes
    .map((q) => (q.context ? `“${q.quote_text}”\n— ${q.context}` : `“${q.quote_text}”`))
    .join('\n\n');
}

/** The quotes' .txt file: the clipboard layout with any Markdown marks taken out. */
export function quotesToPlainTextFile(quotes: readonly SermonQuote[]): string {
  return markdownToPlainText(quotesToText(quotes));
}

export const TEXT_TYPES = {
  markdown: 'text/markdown;charset=utf-8',
  plain: 'text/plain;charset=utf-8',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
} as const;

/** Saves a file into the downloads and tells the operator how it went; gives whether it was saved. */
export function saveFile(name: string, content: Blob | string, type: string = TEXT_TYPES.plain, failure?: string): Promise<boolean> {
  return downloadWithToast(name, content, { type, failure });
}

/** Puts text on the clipboard; throws when the browser refuses. */
export async function copyText(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error('The clipboard is not available');
  await navigator.clipboard.writeText(text);
}
