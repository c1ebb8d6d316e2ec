// Asks for a title (with a suggestion from the service) and a preacher, and saves the sermon to the library.
import { useEffect, useRef, useState } from 'react';
import { CheckIcon, Loader2Icon, SparklesIcon } from 'lucide-react';
import { toast } from '@/lib/toast';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { serviceUrl } from '@/lib/api';
import type { SermonRecord, SermonScripture, TranscriptSegment } from '../types';
import { defaultSermonTitle } from '../rules/sermon';

export interface SaveSermonDialogProps {
  open: boolean;
  sessionId: string;
  transcript: string;
  scriptures: SermonScripture[];
  transcriptSegments?: TranscriptSegment[];
  startedAt?: number;
  translation?: string;
  onSaved: () => void;
  onClose: (outcome: 'saved' | 'skipped') => void;
  /** Sends the save: the console's auto-save waits while it runs and never replaces what it stored. */
  sendSave?: (send: () => Promise<Response>) => Promise<Response>;
}

/** The record the library stores; times in seconds. */
export function buildSermonRecord(p: Pick<SaveSermonDialogProps, 'transcript' | 'scriptures' | 'transcriptSegments' | 'startedAt' | 'translation'>, title: string, preacher: string, nowMs = Date.now()): SermonRecord {
  return {
    title: title.trim(),
    preacher: preacher.trim() || null,
    transcript: p.transcript,
    scriptures: p.scriptures,
    transcript_segments: p.transcriptSegments ?? null,
    started_at: p.startedAt !== undefined ? p.startedAt / 1000 : null,
    ended_at: nowMs / 1000,
    translation: p.translation ?? null,
    auto_saved: false,
  };
}

const jsonPost = (url: string, body: unknown) => fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

export function SaveSermonDialog(p: SaveSermonDialogProps) {
  const [title, setTitle] = useState(defaultSermonTitle);
  const [preacher, setPreacher] = useState('');
  const [saving, setSaving] = useState(false);
  const [savedId, setSavedId] = useState<string | null>(null);
  const [suggesting, setSuggesting] = useState(false);
  const typed = useRef(false);
  const openRef = useRef(p.open);
  openRef.current = p.open;
  const titleRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!p.open) return;
    setTitle(defaultSermonTitle());
    setPreacher('');
    setSaving(false);
    setSavedId(null);
    typed.current = false;
    requestAnimationFrame(() => titleRef.current?.select());
    if (!p.transcript.trim()) return;
    let current = true;
    setSuggesting(true);
    jsonPost(`${serviceUrl('/api/sermons/ai/title')}`, { transcript: p.transcript, scriptures: p.scriptures })
      .then((res) => (res.ok ? res.json() : null))
      .then((body: { title?: unknown } | null) => {
        if (!current || !openRef.current || typed.current) return;
        if (typeof body?.title === 'string' && body.title.trim()) {
          setTitle(body.title);
          requestAnimationFrame(() => titleRef.current?.select());
        }
      })
      .catch(() => {})
      .finally(() => current && setSuggesting(false));
    return () => {
      current = false;
      setSuggesting(false);
    };
    // Only a new opening resets the form; the transcript moving on while it is open does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);

  const save = async () => {
    if (!title.trim()) {
      toast.error('Give the sermon a title.');
      return;
    }
    setSaving(true);
    try {
      const send = () => jsonPost(serviceUrl('/api/sermons', p.sessionId), buildSermonRecord(p, title, preacher));
      const res = await (p.sendSave ? p.sendSave(send) : send());
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      const body = (await res.json().catch(() => null)) as { id?: unknown } | null;
      // Without an id there is nothing to link to; the saved view still says where it went.
      setSavedId(typeof body?.id === 'string' || typeof body?.id === 'number' ? String(body.id) : '');
      p.onSaved();
      toast.success('Sermon saved to Library');
    } catch {
      toast.error('Could not save the sermon — is the backend running?');
    } finally {
      setSaving(false);
    }
  };

  const saved = savedId !== null;
  const close = () => {
    if (saving) return;
    p.onClose(saved ? 'saved' : 'skipped');
  };

  return (
    <Dialog open={p.open} onOpenChange={(o) => !o && close()}>
      <DialogContent showCloseButton={false} className="sm:max-w-md">
        {saved ? (
          <>
            <DialogHeader>
              <DialogTitle className="flex items-center gap-2">
                <CheckIcon className="size-4 text-emerald-500" />
                Sermon saved
              </DialogTitle>
              <DialogDescription>Transcript and detected scriptures are ready in your Library.</DialogDescription>
            </DialogHeader>
            <DialogFooter>
              <Button variant="outline" onClick={() => p.onClose('saved')}>
                Done
              </Button>
              {savedId && <Button onClick={() => window.location.assign(`/library?id=${encodeURIComponent(savedId)}`)}>View in Library</Button>}
            </DialogFooter>
          </>
        ) : (
          <>
            <DialogHeader>
              <DialogTitle>Save this sermon?</DialogTitle>
              <DialogDescription>Keep the transcript and detected scriptures in your Library for later review and AI processing.</DialogDescription>
            </DialogHeader>
            <form
              className="grid gap-3"
              onSubmit={(e) => {
                e.preventDefault();
                void save();
              }}
            >
              <label className="grid gap-1 text-sm">
                <span className="flex items-center gap-2 font-medium">
                  Title
                  {suggesting && (
                    <span className="inline-flex items-center gap-1 text-xs font-normal text-muted-foreground">
                      <SparklesIcon className="size-3" />
                      Suggesting…
                    </span>
                  )}
                </span>
                <input
                  ref={titleRef}
                  autoFocus
                  value={title}
                  disabled={saving}
                  onChange={(e) => {
                    typed.current = true;
                    setTitle(e.target.value);
                  }}
                  className="h-9 rounded-md border border-input bg-transparent px-3 outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
                />
              </label>
              <label className="grid gap-1 text-sm">
                <span className="font-medium">
                  Preacher <span className="font-normal text-muted-foreground">(optional)</span>
                </span>
                <input
                  value={preacher}
                  disabled={saving}
                  placeholder="e.g. Pastor James Whitfield"
                  onChange={(e) => setPreacher(e.target.value)}
                  className="h-9 rounded-md border border-input bg-transparent px-3 outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
                />
              </label>
              <DialogFooter>
                <Button type="button" variant="outline" disabled={saving} onClick={() => p.onClose('skipped')}>
                  Don't save
                </Button>
                <Button type="submit" disabled={saving}>
                  {saving && <Loader2Icon className="animate-spin" />}
                  Save sermon
                </Button>
              </DialogFooter>
            </form>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
