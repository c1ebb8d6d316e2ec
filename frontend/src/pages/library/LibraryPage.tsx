/** Page frame; the page's content comes with its own module. */
export function LibraryPage() {
  return <main data-page="library" style={{ minHeight: '100vh' }} />;
}
