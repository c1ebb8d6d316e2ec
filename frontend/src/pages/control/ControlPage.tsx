/** Page frame; the page's content comes with its own module. */
export function ControlPage() {
  return <main data-page="control" style={{ minHeight: '100vh' }} />;
}
