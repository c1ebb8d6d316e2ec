// Times as the console shows them.

/** "mm:ss"; minutes keep counting past an hour. */
export function formatElapsed(ms: number): string {
  if (!(ms > 0)) return '00:00';
  const total = Math.floor(ms / 1000);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(total / 60))}:${pad(total % 60)}`;
}
