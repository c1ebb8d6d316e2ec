import { CopyIcon, DownloadIcon, FileCodeIcon, FileTextIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '../../components/ui/card';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../components/ui/dropdown-menu';
import { EmptyNote, GenerateButton } from './OutlineTab';
import { copyQuotes, copyWithToast, exportQuotes } from './sermonExports';
import type { SermonDetail, SermonQuote } from './types';

function QuoteCard({ quote }: { quote: SermonQuote }) {
  return (
    <figure className="group relative rounded-xl border border-border bg-raised p-5 pt-8" data-quote="">
      <span aria-hidden="true" className="absolute left-4 top-1 font-display text-5xl leading-none text-primary/60">
        “
      </span>
      <blockquote className="font-display text-lg leading-snug">{quote.quote_text}</blockquote>
      {quote.context && (
        <figcaption className="mt-3 text-[11px] font-medium uppercase tracking-wider text-muted-foreground">
          {quote.context}
        </figcaption>
      )}
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label="Copy quote"
        title="Copy quote"
        className="absolute right-2 top-2 opacity-0 focus-visible:opacity-100 group-hover:opacity-100"
        onClick={() => void copyWithToast(quote.quote_text, 'Quote copied', 'Could not copy the quote.')}
      >
        <CopyIcon />
      </Button>
    </figure>
  );
}

export function QuotesTab({ sermon, busy, onGenerate }: { sermon: SermonDetail; busy: boolean; onGenerate: () => void }) {
  const has = sermon.quotes.length > 0;
  return (
    <Card>
      <CardHeader className="flex-row items-center justify-between">
        <CardTitle>Quotable quotes</CardTitle>
        <div className="flex items-center gap-2">
          {has && (
            <>
              <Button variant="ghost" size="sm" onClick={() => void copyQuotes(sermon)}>
                <CopyIcon aria-hidden="true" /> Copy all
              </Button>
              <DropdownMenu>
                <DropdownMenuTrigger asChild>
                  <Button variant="outline" size="sm">
                    <DownloadIcon aria-hidden="true" /> Export quotes
                  </Button>
                </DropdownMenuTrigger>
                <DropdownMenuContent align="end">
                  <DropdownMenuItem onSelect={() => exportQuotes(sermon, 'text')}>
                    <FileTextIcon aria-hidden="true" /> Plain text
                  </DropdownMenuItem>
                  <DropdownMenuItem onSelect={() => exportQuotes(sermon, 'markdown')}>
                    <FileCodeIcon aria-hidden="true" /> Markdown
                  </DropdownMenuItem>
                </DropdownMenuContent>
              </DropdownMenu>
            </>
          )}
          <GenerateButton busy={busy} exists={has} onClick={onGenerate} />
        </div>
      </CardHeader>
      <CardContent>
        {has ? (
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
            {sermon.quotes.map((q, i) => (
              <QuoteCard key={q.id ?? i} quote={q} />
            ))}
          </div>
        ) : (
          <EmptyNote
            busy={busy}
            busyText="Pulling the memorable lines…"
            idleText="No quotes yet. Generate to pull the memorable lines."
          />
        )}
      </CardContent>
    </Card>
  );
}
