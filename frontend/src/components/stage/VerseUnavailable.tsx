import { AlertTriangle } from 'lucide-react';
import type { ScriptureVerse } from '@/lib/scripture';

/** Shown in place of a verse the session's translation does not have. */
export function VerseUnavailable({
  verse,
  translationLabel,
}: {
  verse: Pick<ScriptureVerse, 'reference'>;
  translationLabel: string;
}) {
  return (
    <div className="flex flex-col items-center text-center" style={{ gap: 24 }} data-verse-unavailable="">
      <div
        className="flex items-center justify-center rounded-full bg-muted text-muted-foreground"
        style={{ width: 80, height: 80 }}
      >
        <AlertTriangle size={40} aria-hidden="true" />
      </div>
      <h2 style={{ fontSize: 30, fontWeight: 600, margin: 0 }}>Verse unavailable in this translation</h2>
      <p className="font-mono text-muted-foreground" style={{ fontSize: 18, margin: 0 }}>
        {verse.reference}
      </p>
      <p
        className="text-muted-foreground"
        style={{ fontSize: 10, fontWeight: 600, letterSpacing: '0.22em', textTransform: 'uppercase', margin: 0 }}
      >
        {translationLabel}
      </p>
    </div>
  );
}
