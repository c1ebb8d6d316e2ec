import { describe, expect, it } from 'vitest';
import { outlineParagraphs } from './outlineDocx';
import { buildPrintDocument } from './outlinePrint';

describe('outline as Word paragraphs', () => {
  it('maps headings, paragraphs, quotes and lists with nested inline styles', async () => {
    const md = [
      '# Grace & truth',
      '',
      'Text **bold *both*** and `code`  ',
      'next line',
      '',
      '> quoted **q**',
      '> two',
      '',
      '1. first',
      '2. second',
      '   - nested point',
      '',
      '- bullet',
      '',
      '---',
      '',
      '####### seven marks stay text',
    ].join('\n');
    expect(await outlineParagraphs(md, 'Title')).toEqual([
      { heading: 1, runs: [{ text: 'Grace & truth' }] },
      {
        runs: [
          { text: 'Text ' },
          { text: 'bold ', bold: true },
          { text: 'both', bold: true, italics: true },
          { text: ' and ' },
          { text: 'code', code: true },
          { text: '', lineBreak: true },
          { text: 'next line' },
        ],
      },
      { runs: [{ text: 'quoted **q**\ntwo', italics: true }], indentLeft: 360 },
      { runs: [{ text: '1. ' }, { text: 'first' }], indentLeft: 360 },
      { runs: [{ text: '2. ' }, { text: 'second' }], indentLeft: 360 },
      { runs: [{ text: 'nested point' }], bulletLevel: 1 },
      { runs: [{ text: 'bullet' }], bulletLevel: 0 },
      { runs: [{ text: '####### seven marks stay text' }] },
    ]);
  });

  it.each([
    ['', 'Psalm 23', 'Psalm 23'],
    ['\n\n---\n', '', 'Sermon outline'],
  ])('an outline with nothing in it (%j) holds the title', async (md, title, text) => {
    expect(await outlineParagraphs(md, title)).toEqual([{ runs: [{ text }] }]);
  });
});

describe('printable outline', () => {
  it('escapes the title and sanitises the HTML made from the outline', async () => {
    const html = await buildPrintDocument(
      '# Point <img src=x onerror="alert(1)">\n\n<script>alert(2)</script>\n\n[link](javascript:alert(3)) *kept*',
      'Faith & <Works>',
    );
    expect(html).toContain('<title>Faith &amp; &lt;Works&gt;</title>');
    expect(html).toContain('<em>kept</em>');
    expect(html).toMatch(/<h1>Point <img src="x"><\/h1>/);
    expect(html).not.toMatch(/onerror|<script|javascript:/);
    expect(html).toContain('@page { margin: 18mm; }');
  });
});
