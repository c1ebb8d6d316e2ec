/** Page frame; the page's content comes with its own module. */
export function SettingsPage() {
  return <main data-page="settings" style={{ minHeight: '100vh' }} />;
}
