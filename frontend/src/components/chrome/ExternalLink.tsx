import type { ComponentProps } from 'react';
import { openExternalUrl } from '../../lib/shell';

/** A link that opens outside the app: in the shell through the system browser, else in a new tab. */
export function ExternalLink({ href, onClick, children, ...props }: ComponentProps<'a'>) {
  return (
    <a
      target="_blank"
      rel="noopener noreferrer"
      {...props}
      href={href}
      onClick={(e) => {
        onClick?.(e);
        if (!href || e.defaultPrevented) return;
        e.preventDefault();
        void openExternalUrl(href);
      }}
    >
      {children}
    </a>
  );
}
