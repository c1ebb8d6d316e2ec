import { Loader2Icon, SparklesIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '../../components/ui/card';
import { MarkdownView } from './MarkdownView';
import type { SermonDetail } from './types';

export function GenerateButton({ busy, exists, onClick }: { busy: boolean; exists: boolean; onClick: () => void }) {
  return (
    <Button variant="outline" size="sm" disabled={busy} onClick={onClick}>
      {busy ? <Loader2Icon className="animate-spin" aria-hidden="true" /> : <SparklesIcon aria-hidden="true" />}
      {exists ? 'Regenerate' : 'Generate'}
    </Button>
  );
}

export function EmptyNote({ busy, busyText, idleText }: { busy: boolean; busyText: string; idleText: string }) {
  return (
    <p className="flex items-center justify-center gap-1 py-10 text-center text-sm text-muted-foreground">
      {busy ? (
        <>
          <Loader2Icon className="size-4 animate-spin" aria-hidden="true" /> {busyText}
        </>
      ) : (
        idleText
      )}
    </p>
  );
}

export function OutlineTab({ sermon, busy, onGenerate }: { sermon: SermonDetail; busy: boolean; onGenerate: () => void }) {
  const outline = sermon.outline?.outline_md;
  return (
    <Card>
      <CardHeader className="flex-row items-center justify-between">
        <CardTitle>Outline</CardTitle>
        <GenerateButton busy={busy} exists={!!sermon.outline} onClick={onGenerate} />
      </CardHeader>
      <CardContent>
        {outline ? (
          <MarkdownView markdown={outline} />
        ) : (
          <EmptyNote
            busy={busy}
            busyText="Structuring the message…"
            idleText="No outline yet. Generate a structured summary of the message."
          />
        )}
      </CardContent>
    </Card>
  );
}
