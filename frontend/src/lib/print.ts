// Printing a document the page made (the outline's "Save as PDF (print)…"). The desktop shell cannot
// print one frame of a page, so inside it the document's HTML goes to the shell, which lays it out
// off-screen and opens the system print dialog for it (a printer or a PDF file). In a browser a
// hidden frame receives the document and opens its print dialog.
import { callShell, isInsideShell } from './shell/bridge';

export const PRINT_COMMAND = 'print|document';
export const PRINT_DELAY_MS = 150;
export const PRINT_FRAME_LIFETIME_MS = 1000;
export const NO_PRINT_DOCUMENT = 'Could not open a print document';

function printInFrame(html: string): void {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;';
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  const win = frame.contentWindow;
  if (!doc || !win) {
    frame.remove();
    throw new Error(NO_PRINT_DOCUMENT);
  }
  doc.open();
  doc.write(html);
  doc.close();
  window.setTimeout(() => {
    try {
      win.focus();
      win.print();
    } finally {
      window.setTimeout(() => frame.remove(), PRINT_FRAME_LIFETIME_MS);
    }
  }, PRINT_DELAY_MS);
}

/**
 * Opens the print dialog for a complete HTML document titled `title`. Resolves once the dialog is
 * on its way; fails when no print document could be made (the shell's error text inside it).
 */
export async function printHtml(html: string, title: string): Promise<void> {
  if (!isInsideShell()) return printInFrame(html);
  try {
    await callShell(PRINT_COMMAND, { html, title });
  } catch (err) {
    throw new Error(`${NO_PRINT_DOCUMENT}: ${err instanceof Error ? err.message : String(err)}`);
  }
}
