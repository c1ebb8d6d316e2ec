import type { ComponentProps, MouseEvent } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { ExternalLink } from '../../components/chrome/ExternalLink';
import { cn } from '../../components/ui/cn';
import { scrollBehavior } from '../../lib/motion';

/** An in-page link (a footnote and its way back) scrolls to its target within the page. */
function scrollToTarget(e: MouseEvent<HTMLAnchorElement>, href: string): void {
  e.preventDefault();
  let id = href.slice(1);
  try {
    id = decodeURIComponent(id);
  } catch {
    // kept as written
  }
  // Within this view first: another view on the page may number its footnotes the same way.
  const scope = e.currentTarget.closest('[data-markdown]');
  const target = [...(scope?.querySelectorAll('[id]') ?? [])].find((el) => el.id === id) ?? document.getElementById(id);
  target?.scrollIntoView({ behavior: scrollBehavior(), block: 'start' });
}

// Raw HTML in the Markdown is shown as text, never parsed: the outline comes from the service.
const components: Components = {
  h1: ({ node: _n, ...p }) => <h1 className="mb-3 mt-6 font-display text-2xl font-semibold first:mt-0" {...p} />,
  h2: ({ node: _n, ...p }) => <h2 className="mb-2 mt-5 font-display text-xl font-semibold first:mt-0" {...p} />,
  h3: ({ node: _n, ...p }) => <h3 className="mb-2 mt-4 text-lg font-semibold first:mt-0" {...p} />,
  h4: ({ node: _n, ...p }) => <h4 className="mb-1 mt-3 text-base font-semibold first:mt-0" {...p} />,
  p: ({ node: _n, ...p }) => <p className="my-3 leading-relaxed" {...p} />,
  ul: ({ node: _n, ...p }) => <ul className="my-3 list-disc space-y-1 pl-6 marker:text-primary" {...p} />,
  ol: ({ node: _n, ...p }) => <ol className="my-3 list-decimal space-y-1 pl-6 marker:text-primary" {...p} />,
  strong: ({ node: _n, ...p }) => <strong className="font-semibold text-foreground" {...p} />,
  em: ({ node: _n, ...p }) => <em className="italic" {...p} />,
  blockquote: ({ node: _n, ...p }) => (
    <blockquote className="my-3 border-l-2 border-border-strong pl-4 italic text-muted-foreground" {...p} />
  ),
  code: ({ node: _n, className, ...p }) => (
    <code className={cn('rounded bg-muted px-1.5 py-0.5 font-mono text-[0.9em]', className)} {...p} />
  ),
  hr: ({ node: _n, ...p }) => <hr className="my-6 border-border" {...p} />,
  a: ({ node: _n, ...p }) =>
    p.href?.startsWith('#') ? (
      <a className="text-primary-fg underline underline-offset-2" {...p} onClick={(e) => scrollToTarget(e, p.href!)} />
    ) : (
      <ExternalLink className="text-primary-fg underline underline-offset-2" {...p} />
    ),
  table: ({ node: _n, ...p }) => <table className="my-3 w-full border-collapse text-sm" {...p} />,
  th: ({ node: _n, ...p }) => <th className="border border-border px-2 py-1 text-left font-semibold" {...p} />,
  td: ({ node: _n, ...p }) => <td className="border border-border px-2 py-1" {...p} />,
};

/** Markdown with the GitHub extensions (tables, strikethrough, task lists, autolinks, footnotes). */
export function MarkdownView({ markdown, className }: { markdown: string } & Pick<ComponentProps<'div'>, 'className'>) {
  return (
    <div className={cn('text-sm text-foreground/90', className)} data-markdown="">
      <ReactMarkdown remarkPlugins={[remarkGfm]} components={components}>
        {markdown}
      </ReactMarkdown>
    </div>
  );
}
