import { CheckIcon, ChevronDownIcon, CopyIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '../../components/ui/card';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../components/ui/dropdown-menu';
import { formatVerseRange, SCRIPTURE_SORTS, type GroupedScriptures, type ScripturePassage, type ScriptureSort } from './passages';
import { copyWithToast } from './sermonExports';

function PassageText({ passage }: { passage: ScripturePassage }) {
  if (passage.segments.length < 2) return <>{passage.text}</>;
  return (
    <>
      {passage.segments.map((s, i) => (
        <span key={i}>
          {i > 0 && ' '}
          <sup className="mr-0.5 font-semibold text-primary-fg">
            {s.verseEnd > s.verseStart ? `${s.verseStart}-${s.verseEnd}` : s.verseStart}
          </sup>
          {s.text}
        </span>
      ))}
    </>
  );
}

export function ScripturesTab({
  grouped,
  sort,
  onSortChange,
}: {
  grouped: GroupedScriptures;
  sort: ScriptureSort;
  onSortChange: (sort: ScriptureSort) => void;
}) {
  const label = SCRIPTURE_SORTS.find((s) => s.value === sort)?.label ?? SCRIPTURE_SORTS[0].label;
  const has = grouped.passageCount > 0;
  return (
    <Card>
      <CardHeader className="flex-row items-center justify-between">
        <CardTitle className="flex items-center gap-2">
          Scriptures <span className="text-sm font-normal text-muted-foreground">{grouped.passageCount}</span>
        </CardTitle>
        {has && (
          <div className="flex items-center gap-2">
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="outline" size="sm" aria-label={`Sort: ${label}`}>
                  {label} <ChevronDownIcon aria-hidden="true" />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end">
                {SCRIPTURE_SORTS.map((s) => (
                  <DropdownMenuItem key={s.value} onSelect={() => onSortChange(s.value)}>
                    <CheckIcon aria-hidden="true" className={s.value === sort ? 'opacity-100' : 'opacity-0'} />
                    {s.label}
                  </DropdownMenuItem>
                ))}
              </DropdownMenuContent>
            </DropdownMenu>
            <Button
              variant="ghost"
              size="sm"
              onClick={() => void copyWithToast(grouped.compactReference, `${grouped.passageCount} references copied`)}
            >
              <CopyIcon aria-hidden="true" /> Copy all
            </Button>
          </div>
        )}
      </CardHeader>
      <CardContent>
        {has ? (
          <div className="flex flex-col gap-6">
            {grouped.books.map((b) => (
              <section key={b.book} data-book={b.book}>
                <h3 className="mb-2 font-display text-lg font-semibold">{b.book}</h3>
                <div className="flex flex-col divide-y divide-border rounded-lg border border-border">
                  {b.passages.map((p) => (
                    <div key={p.reference} className="flex gap-4 px-4 py-3 text-sm" data-passage={p.reference}>
                      <span className="w-20 shrink-0 font-semibold tabular-nums text-primary-fg">
                        {formatVerseRange(p.chapter, p.verseStart, p.verseEnd)}
                      </span>
                      <span className="leading-relaxed text-foreground/90">
                        <PassageText passage={p} />
                      </span>
                    </div>
                  ))}
                </div>
              </section>
            ))}
          </div>
        ) : (
          <p className="py-10 text-center text-sm text-muted-foreground">No scriptures detected in this sermon.</p>
        )}
      </CardContent>
    </Card>
  );
}
