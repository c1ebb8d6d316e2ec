/** Page frame; the page's content comes with its own module. */
export function DisplayPage() {
  return <main data-page="display" style={{ minHeight: '100vh' }} />;
}
