import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/fonts';
import '../styles/index.css';
import { applyDocumentHead } from '../components/chrome/documentHead';

/** Renders a page, already wrapped in its frame, into the entry's #root container. */
export function renderPage(node: ReactNode): void {
  const container = document.getElementById('root');
  if (!container) throw new Error('mountPage: the page has no #root element');
  applyDocumentHead();
  createRoot(container).render(<StrictMode>{node}</StrictMode>);
}
