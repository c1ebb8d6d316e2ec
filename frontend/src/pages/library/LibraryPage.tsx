import { ArrowLeftIcon, RadioIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { PageShell, SermonDetailView, SermonList } from '../../features/library';
import { handleInPageLinkClick, useSearchParams } from '../../features/library/navigation';

function BackLink({ href, label, inPage }: { href: string; label: string; inPage?: boolean }) {
  return (
    <a
      href={href}
      onClick={inPage ? handleInPageLinkClick : undefined}
      className="inline-flex w-fit items-center gap-1.5 text-sm text-muted-foreground transition-colors hover:text-foreground"
    >
      <ArrowLeftIcon className="size-4" aria-hidden="true" /> {label}
    </a>
  );
}

/** The sermon library: the list, or one sermon when the address names it. */
export function LibraryPage() {
  const id = useSearchParams().get('id');
  const consoleButton = (
    <Button asChild variant="outline" size="sm">
      <a href="/control" title="Console">
        <RadioIcon aria-hidden="true" /> Console
      </a>
    </Button>
  );
  return (
    <div data-page="library">
      <PageShell right={consoleButton}>
        {id ? (
          <div className="mx-auto flex max-w-[1200px] flex-col gap-6 px-6 py-8">
            <BackLink href="/library" label="Library" inPage />
            <SermonDetailView key={id} sermonId={id} />
          </div>
        ) : (
          <div className="mx-auto flex max-w-[1500px] flex-col gap-6 px-6 py-8">
            <BackLink href="/control" label="Console" />
            <h1 className="font-display text-3xl font-semibold tracking-tight">Library</h1>
            <SermonList />
          </div>
        )}
      </PageShell>
    </div>
  );
}
