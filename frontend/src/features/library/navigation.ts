import { useEffect, useState } from 'react';
import type { MouseEvent } from 'react';

const NAVIGATE_EVENT = 'veltrane-library-navigate';

/** The current page query, following in-page navigation and the browser's back and forward. */
export function useSearchParams(): URLSearchParams {
  const [search, setSearch] = useState(() => window.location.search);
  useEffect(() => {
    const update = () => setSearch(window.location.search);
    window.addEventListener('popstate', update);
    window.addEventListener(NAVIGATE_EVENT, update);
    return () => {
      window.removeEventListener('popstate', update);
      window.removeEventListener(NAVIGATE_EVENT, update);
    };
  }, []);
  return new URLSearchParams(search);
}

/** Moves to another address of this page without loading it anew. */
export function navigateInPage(href: string): void {
  window.history.pushState(null, '', href);
  window.dispatchEvent(new Event(NAVIGATE_EVENT));
  // The page scrolls inside its main area, not the window.
  document.querySelector('main')?.scrollTo?.(0, 0);
}

/** Click handler for links inside the page: plain primary clicks stay in the page; modified clicks
 *  (new tab, new window) are left to the browser. */
export function handleInPageLinkClick(e: MouseEvent<HTMLAnchorElement>): void {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
  e.preventDefault();
  navigateInPage(e.currentTarget.getAttribute('href') ?? '/library');
}
