// The outline as a Word document. The Markdown parser and the Word builder are loaded on first use,
// so the library page does not carry them until an export asks for them.
import type { Token, Tokens } from 'marked';

export interface DocRun {
  text: string;
  bold?: boolean;
  italics?: boolean;
  /** Inline code, set in a monospace face. */
  code?: boolean;
  /** A line break instead of text. */
  lineBreak?: boolean;
}

export interface DocParagraph {
  runs: DocRun[];
  /** Heading level 1 to 6. */
  heading?: number;
  /** Left indent in twentieths of a point. */
  indentLeft?: number;
  /** Bullet list level. */
  bulletLevel?: number;
}

const LIST_INDENT = 360;
const CODE_FONT = 'Courier New';

interface RunStyle {
  bold?: boolean;
  italics?: boolean;
}

function inlineRuns(tokens: readonly Token[] | undefined, style: RunStyle = {}): DocRun[] {
  const runs: DocRun[] = [];
  for (const token of tokens ?? []) {
    switch (token.type) {
      case 'strong':
        runs.push(...inlineRuns((token as Tokens.Strong).tokens, { ...style, bold: true }));
        break;
      case 'em':
        runs.push(...inlineRuns((token as Tokens.Em).tokens, { ...style, italics: true }));
        break;
      case 'codespan':
        runs.push({ text: (token as Tokens.Codespan).text, code: true, ...style });
        break;
      case 'br':
        runs.push({ text: '', lineBreak: true });
        break;
      default: {
        const nested = (token as { tokens?: Token[] }).tokens;
        if (nested && nested.length > 0) runs.push(...inlineRuns(nested, style));
        else if ('text' in token && typeof token.text === 'string') runs.push({ text: token.text, ...style });
      }
    }
  }
  return runs;
}

/** The inline runs of a list item's own text, and the lists nested in it. */
function splitListItem(item: Tokens.ListItem): { runs: DocRun[]; nested: Tokens.List[] } {
  const runs: DocRun[] = [];
  const nested: Tokens.List[] = [];
  for (const child of item.tokens) {
    if (child.type === 'list') {
      nested.push(child as Tokens.List);
      continue;
    }
    if (child.type === 'space') continue;
    if (runs.length > 0) runs.push({ text: '', lineBreak: true });
    const inner = (child as { tokens?: Token[] }).tokens;
    runs.push(...(inner ? inlineRuns(inner) : 'text' in child && typeof child.text === 'string' ? [{ text: child.text }] : []));
  }
  return { runs, nested };
}

function listParagraphs(list: Tokens.List, depth: number): DocParagraph[] {
  const out: DocParagraph[] = [];
  list.items.forEach((item, i) => {
    const { runs, nested } = splitListItem(item);
    if (list.ordered) out.push({ runs: [{ text: `${i + 1}. ` }, ...runs], indentLeft: LIST_INDENT * (depth + 1) });
    else out.push({ runs, bulletLevel: depth });
    // Nested points stay, one level deeper, rather than being dropped.
    for (const sub of nested) out.push(...listParagraphs(sub, depth + 1));
  });
  return out;
}

/** The outline's Markdown as Word paragraphs; the title stands alone when nothing else results. */
export async function outlineParagraphs(markdown: string, title: string): Promise<DocParagraph[]> {
  const { marked } = await import('marked');
  const paragraphs: DocParagraph[] = [];
  for (const token of marked.lexer(markdown)) {
    switch (token.type) {
      case 'heading': {
        const h = token as Tokens.Heading;
        paragraphs.push({ heading: Math.min(6, Math.max(1, h.depth)), runs: inlineRuns(h.tokens) });
        break;
      }
      case 'paragraph':
        paragraphs.push({ runs: inlineRuns((token as Tokens.Paragraph).tokens) });
        break;
      case 'blockquote':
        paragraphs.push({
          runs: [{ text: (token as Tokens.Blockquote).text.trim(), italics: true }],
          indentLeft: LIST_INDENT,
        });
        break;
      case 'list':
        paragraphs.push(...listParagraphs(token as Tokens.List, 0));
        break;
      case 'space':
      case 'hr':
        break;
      default:
        if ('text' in token && typeof token.text === 'string' && token.text !== '') {
          paragraphs.push({ runs: [{ text: token.text }] });
        }
    }
  }
  if (paragraphs.length === 0) paragraphs.push({ runs: [{ text: title || 'Sermon outline' }] });
  return paragraphs;
}

/** The outline as a .docx file. */
export async function buildOutlineDocx(markdown: string, title: string): Promise<Blob> {
  const [paragraphs, docx] = await Promise.all([outlineParagraphs(markdown, title), import('docx')]);
  const { Document, HeadingLevel, Packer, Paragraph, TextRun } = docx;
  const headings = [
    HeadingLevel.HEADING_1,
    HeadingLevel.HEADING_2,
    HeadingLevel.HEADING_3,
    HeadingLevel.HEADING_4,
    HeadingLevel.HEADING_5,
    HeadingLevel.HEADING_6,
  ];
  const children = paragraphs.map(
    (p) =>
      new Paragraph({
        heading: p.heading ? headings[p.heading - 1] : undefined,
        indent: p.indentLeft ? { left: p.indentLeft } : undefined,
        bullet: p.bulletLevel !== undefined ? { level: p.bulletLevel } : undefined,
        children: p.runs.map((r) =>
          r.lineBreak
            ? new TextRun({ text: '', break: 1 })
            : new TextRun({ text: r.text, bold: r.bold, italics: r.italics, font: r.code ? CODE_FONT : undefined }),
        ),
      }),
  );
  const doc = new Document({ sections: [{ children }] });
  return Packer.toBlob(doc);
}
