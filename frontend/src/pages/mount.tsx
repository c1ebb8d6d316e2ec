import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/index.css';

/** Renders a page's root element into the entry's #root container. */
export function mountPage(page: ReactNode): void {
  const container = document.getElementById('root');
  if (!container) throw new Error('mountPage: the page has no #root element');
  createRoot(container).render(<StrictMode>{page}</StrictMode>);
}
