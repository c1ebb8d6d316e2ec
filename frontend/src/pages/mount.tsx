import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/fonts';
import '../styles/index.css';
import { RootLayout } from '../components/chrome/RootLayout';
import { applyDocumentHead } from '../components/chrome/documentHead';

/** Renders a page inside the root layout into the entry's #root container. */
export function mountPage(page: ReactNode): void {
  const container = document.getElementById('root');
  if (!container) throw new Error('mountPage: the page has no #root element');
  applyDocumentHead();
  createRoot(container).render(
    <StrictMode>
      <RootLayout>{page}</RootLayout>
    </StrictMode>,
  );
}
