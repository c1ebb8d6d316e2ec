import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MarkdownView } from './MarkdownView';
import { TranscriptTab } from './TranscriptTab';
import type { SermonDetail } from './types';

const openExternalUrl = vi.fn();
vi.mock('../../lib/shell', async (load) => ({ ...(await load<object>()), openExternalUrl: (...a: unknown[]) => openExternalUrl(...a) }));

let reduced = false;
beforeEach(() => {
  reduced = false;
  vi.stubGlobal('matchMedia', (q: string) => ({ matches: reduced && q.includes('reduce'), addEventListener() {}, removeEventListener() {} }));
  Element.prototype.scrollIntoView = vi.fn();
  Element.prototype.scrollTo = vi.fn();
});
afterEach(() => {
  vi.unstubAllGlobals();
  openExternalUrl.mockReset();
});

describe('scripted scrolls in the library', () => {
  it.each([
    [false, 'smooth'],
    [true, 'auto'],
  ])('a footnote link scrolls to its note within its own view (reduced motion: %s)', (isReduced, behavior) => {
    reduced = isReduced;
    const md = 'Grace[^1] abounds.\n\n[^1]: Romans 5:20.';
    render(
      <>
        <MarkdownView markdown={md} />
        <div data-testid="second">
          <MarkdownView markdown={md} />
        </div>
      </>,
    );
    const second = screen.getByTestId('second');
    fireEvent.click(second.querySelector<HTMLAnchorElement>('sup a')!);
    const scroll = vi.mocked(Element.prototype.scrollIntoView);
    expect(scroll).toHaveBeenCalledOnce();
    const target = scroll.mock.contexts[0] as Element;
    expect(second.contains(target) && target.textContent).toContain('Romans 5:20.');
    expect(scroll).toHaveBeenCalledWith({ behavior, block: 'start' });
    expect(openExternalUrl).not.toHaveBeenCalled();
  });

  it('other links still open outside the app', () => {
    render(<MarkdownView markdown="[site](https://example.org)" />);
    fireEvent.click(screen.getByText('site'));
    expect(openExternalUrl).toHaveBeenCalledWith('https://example.org');
  });

  it.each([
    [false, 'smooth'],
    [true, 'auto'],
  ])('the transcript scrolls to a match (reduced motion: %s)', (isReduced, behavior) => {
    reduced = isReduced;
    const sermon = { id: 's1', title: 'T', transcript: 'grace upon grace' } as SermonDetail;
    render(<TranscriptTab sermon={sermon} />);
    fireEvent.change(screen.getByPlaceholderText('Search…'), { target: { value: 'grace' } });
    expect(Element.prototype.scrollTo).toHaveBeenLastCalledWith(expect.objectContaining({ behavior }));
  });
});
