// Printing the outline: a small print-styled document goes to the print dialog (lib/print), where
// the operator can choose to save it as a PDF.
import DOMPurify from 'dompurify';
import { printHtml } from '../../lib/print';

const PRINT_STYLE = `
@page { margin: 18mm; }
body { font-family: Georgia, "Times New Roman", serif; color: #111; line-height: 1.55; padding: 48px; max-width: 720px; margin: 0 auto; }
h1, h2, h3, h4, h5, h6 { font-family: Georgia, "Times New Roman", serif; line-height: 1.25; margin: 1.2em 0 0.4em; }
h1 { font-size: 24px; } h2 { font-size: 20px; } h3 { font-size: 17px; } h4 { font-size: 15px; }
p, ul, ol { margin: 0.8em 0; }
ul, ol { padding-left: 1.4em; }
li { margin: 0.2em 0; }
blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 12px; color: #555; font-style: italic; }
code { font-family: ui-monospace, Menlo, Consolas, monospace; background: #f3f3f3; padding: 1px 4px; border-radius: 3px; }
`;

const escapeTitle = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** The printable document of an outline. Its Markdown comes from the service, so the HTML made from
 *  it is sanitised: scripts, handlers and frames never reach the print frame. */
export async function buildPrintDocument(markdown: string, title: string): Promise<string> {
  const { marked } = await import('marked');
  const body = DOMPurify.sanitize(await marked.parse(markdown));
  return `<!doctype html><html><head><meta charset="utf-8"><title>${escapeTitle(title)}</title><style>${PRINT_STYLE}</style></head><body>${body}</body></html>`;
}

/** Opens the print dialog for the outline; rejects when no print document could be made. */
export async function printOutline(markdown: string, title: string): Promise<void> {
  await printHtml(await buildPrintDocument(markdown, title), title);
}
