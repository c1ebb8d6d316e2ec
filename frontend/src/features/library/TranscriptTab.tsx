import { useEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { ChevronDownIcon, ChevronUpIcon, DownloadIcon, SearchIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '../../components/ui/card';
import { scrollBehavior } from '../../lib/motion';
import { downloadTranscript } from './sermonExports';
import { findMatches, stepMatch } from './transcriptSearch';
import type { SermonDetail } from './types';

export function TranscriptTab({ sermon }: { sermon: SermonDetail }) {
  const transcript = sermon.transcript;
  const [query, setQuery] = useState('');
  const [current, setCurrent] = useState(0);
  const boxRef = useRef<HTMLDivElement>(null);
  const matches = useMemo(() => findMatches(transcript, query), [transcript, query]);
  const searching = query.trim() !== '';

  useEffect(() => setCurrent(0), [query]);

  useEffect(() => {
    const box = boxRef.current;
    const mark = box?.querySelector<HTMLElement>('mark[data-current]');
    if (!box || !mark) return;
    // Scroll only the transcript box, bringing the current match to its middle.
    const top = mark.offsetTop - box.clientHeight / 2 + mark.offsetHeight / 2;
    box.scrollTo?.({ top: Math.max(0, top), behavior: scrollBehavior() });
  }, [current, matches]);

  const step = (dir: 1 | -1) => setCurrent((c) => stepMatch(c, matches.length, dir));

  const highlighted = useMemo(() => {
    if (matches.length === 0) return transcript;
    const parts: ReactNode[] = [];
    let at = 0;
    matches.forEach((m, i) => {
      if (m.start > at) parts.push(transcript.slice(at, m.start));
      parts.push(
        <mark
          key={i}
          data-current={i === current ? '' : undefined}
          className={i === current ? 'rounded-sm bg-warning text-black' : 'rounded-sm bg-warning/30 text-foreground'}
        >
          {transcript.slice(m.start, m.end)}
        </mark>,
      );
      at = m.end;
    });
    if (at < transcript.length) parts.push(transcript.slice(at));
    return parts;
  }, [transcript, matches, current]);

  return (
    <Card>
      <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
        <CardTitle>Transcript</CardTitle>
        <div className="flex flex-wrap items-center gap-2">
          {transcript && (
            <>
              <label className="relative flex items-center">
                <SearchIcon className="pointer-events-none absolute left-2.5 size-4 text-muted-foreground" aria-hidden="true" />
                <input
                  type="search"
                  placeholder="Search…"
                  aria-label="Search the transcript"
                  value={query}
                  onChange={(e) => setQuery(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key !== 'Enter') return;
                    e.preventDefault();
                    step(e.shiftKey ? -1 : 1);
                  }}
                  className="h-8 w-56 rounded-md border border-input bg-transparent pl-8 pr-2 text-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
                />
              </label>
              {searching && (
                <>
                  <span className="min-w-[5rem] text-xs tabular-nums text-muted-foreground" data-match-position="">
                    {matches.length > 0 ? `${current + 1} of ${matches.length}` : 'No results'}
                  </span>
                  <Button variant="ghost" size="icon-sm" aria-label="Previous match" title="Previous match" disabled={matches.length === 0} onClick={() => step(-1)}>
                    <ChevronUpIcon />
                  </Button>
                  <Button variant="ghost" size="icon-sm" aria-label="Next match" title="Next match" disabled={matches.length === 0} onClick={() => step(1)}>
                    <ChevronDownIcon />
                  </Button>
                </>
              )}
            </>
          )}
          <Button
            variant="outline"
            size="icon-sm"
            aria-label="Download transcript"
            title="Download transcript"
            disabled={!transcript}
            onClick={() => downloadTranscript(sermon)}
          >
            <DownloadIcon />
          </Button>
        </div>
      </CardHeader>
      <CardContent>
        {transcript ? (
          <div
            ref={boxRef}
            data-transcript=""
            className="relative max-h-[60vh] overflow-y-auto whitespace-pre-wrap rounded-lg bg-raised p-4 text-sm leading-relaxed"
          >
            {highlighted}
          </div>
        ) : (
          <p className="py-10 text-center text-sm text-muted-foreground">No transcript captured.</p>
        )}
      </CardContent>
    </Card>
  );
}
