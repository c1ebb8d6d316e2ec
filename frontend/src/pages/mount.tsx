import type { ReactNode } from 'react';
import { RootLayout } from './RootLayout';
import { renderPage } from './renderPage';

/** Renders a page inside the root layout into the entry's #root container. */
export function mountPage(page: ReactNode): void {
  renderPage(<RootLayout>{page}</RootLayout>);
}
