import { useEffect } from 'react';

export const NOT_FOUND_TITLE = '404: This page could not be found.';

/** The page shown for any address the interface does not know. */
export function NotFound() {
  useEffect(() => {
    document.title = NOT_FOUND_TITLE;
  }, []);
  return (
    <main
      style={{
        minHeight: '100vh',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <h1 style={{ margin: 0, paddingRight: 23, marginRight: 20, borderRight: '1px solid currentColor', fontSize: 24, fontWeight: 500 }}>
        404
      </h1>
      <h2 style={{ margin: 0, fontSize: 14, fontWeight: 400 }}>This page could not be found.</h2>
    </main>
  );
}
