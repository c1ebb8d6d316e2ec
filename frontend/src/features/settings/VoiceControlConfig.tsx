import { useMemo, useState } from 'react';
import { ArrowRightIcon, MessageSquareIcon, PlusIcon, Trash2Icon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Input } from '../../components/ui/input';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../components/ui/select';
import { SettingsSection } from '../../components/ui/settings-section';
import { SETTINGS_KEYS, setSetting } from '../../lib/config';
import {
  BUILTIN_VOICE_COMMANDS,
  CUE_ACTION_LABELS,
  VOICE_COMMAND_LABELS,
  latestOnly,
  loadCustomCues,
  postCustomCues,
  type CueAction,
  type CustomCues,
} from '../../lib/api';

function RemoveButton({ onClick }: { onClick: () => void }) {
  return (
    <Button size="icon-sm" variant="ghost" aria-label="Remove cue" title="Remove cue" onClick={onClick}>
      <Trash2Icon />
    </Button>
  );
}

/** Spoken phrases that move the display: the built-in commands and the operator's own cues. */
export function VoiceControlConfig({ sessionId }: { sessionId: string | null }) {
  const [cues, setCues] = useState<CustomCues>(loadCustomCues);
  // Every key press posts; one post at a time, so the service ends with the last edit.
  const post = useMemo(() => (sessionId ? latestOnly((next: CustomCues) => postCustomCues(sessionId, next)) : null), [sessionId]);

  const update = (next: CustomCues) => {
    setCues(next);
    setSetting(SETTINGS_KEYS.customCues, next);
    post?.(next);
  };

  const setSynonym = (i: number, change: Partial<CustomCues['synonyms'][number]>) =>
    update({ ...cues, synonyms: cues.synonyms.map((s, j) => (j === i ? { ...s, ...change } : s)) });
  const setPassage = (i: number, change: Partial<CustomCues['passages'][number]>) =>
    update({ ...cues, passages: cues.passages.map((p, j) => (j === i ? { ...p, ...change } : p)) });

  return (
    <SettingsSection
      icon={<MessageSquareIcon />}
      title="Voice control"
      description="Spoken phrases that move the display without the operator lifting a finger."
    >
      <p className="rounded-md border border-border bg-raised p-3 text-sm text-muted-foreground">
        Veltrane only hears the <em>preacher’s microphone</em> — the same audio it transcribes. These phrases work when the
        preacher says them aloud mid-sermon. They are <em>not</em> hands-free control for the operator: there is no separate
        console mic, so speaking into your own device won’t move the display.
      </p>

      <div className="space-y-2">
        <h4 className="text-sm font-medium">Always-on commands</h4>
        <p className="text-xs text-muted-foreground">Recognised out of the box — no setup needed. Say any phrase to run its action.</p>
        <ul className="space-y-1.5">
          {BUILTIN_VOICE_COMMANDS.map((cmd) => (
            <li key={cmd.action} className="flex flex-wrap items-center gap-2 text-sm">
              <span className="w-32 font-medium">{VOICE_COMMAND_LABELS[cmd.action]}</span>
              {cmd.phrases.map((p) => (
                <span key={p} className="rounded-full border border-border bg-raised px-2 py-0.5 text-xs">
                  “{p}”
                </span>
              ))}
            </li>
          ))}
        </ul>
      </div>

      <div className="space-y-2">
        <h4 className="text-sm font-medium">Your action phrases</h4>
        <p className="text-xs text-muted-foreground">
          Add your own wording for a built-in action — e.g. say “move on” to advance to the next verse. Saved on this device
          and applied to the active session.
        </p>
        {cues.synonyms.map((s, i) => (
          <div key={i} className="flex items-center gap-2">
            <Input
              className="flex-1"
              placeholder="when I say…"
              aria-label="Action phrase"
              value={s.phrase}
              onChange={(e) => setSynonym(i, { phrase: e.target.value })}
            />
            <ArrowRightIcon className="size-4 shrink-0 text-muted-foreground" aria-label="→" />
            <Select value={s.action} onValueChange={(v) => setSynonym(i, { action: v as CueAction })}>
              <SelectTrigger className="w-40" aria-label="Action">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {(Object.keys(CUE_ACTION_LABELS) as CueAction[]).map((a) => (
                  <SelectItem key={a} value={a}>
                    {CUE_ACTION_LABELS[a]}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <RemoveButton onClick={() => update({ ...cues, synonyms: cues.synonyms.filter((_, j) => j !== i) })} />
          </div>
        ))}
        <Button
          size="sm"
          variant="outline"
          onClick={() => update({ ...cues, synonyms: [...cues.synonyms, { phrase: '', action: 'next_verse' }] })}
        >
          <PlusIcon />
          Add action phrase
        </Button>
      </div>

      <div className="space-y-2">
        <h4 className="text-sm font-medium">Phrase → passage</h4>
        <p className="text-xs text-muted-foreground">Jump to a fixed verse on a cue — e.g. “our church verse” → 2 Chronicles 7:14.</p>
        {cues.passages.map((p, i) => (
          <div key={i} className="flex items-center gap-2">
            <Input
              className="flex-1"
              placeholder="when I say…"
              aria-label="Passage phrase"
              value={p.phrase}
              onChange={(e) => setPassage(i, { phrase: e.target.value })}
            />
            <ArrowRightIcon className="size-4 shrink-0 text-muted-foreground" aria-label="→" />
            <Input
              className="flex-1"
              placeholder="e.g. John 3:16"
              aria-label="Passage reference"
              value={p.reference}
              onChange={(e) => setPassage(i, { reference: e.target.value })}
            />
            <RemoveButton onClick={() => update({ ...cues, passages: cues.passages.filter((_, j) => j !== i) })} />
          </div>
        ))}
        <Button
          size="sm"
          variant="outline"
          onClick={() => update({ ...cues, passages: [...cues.passages, { phrase: '', reference: '' }] })}
        >
          <PlusIcon />
          Add passage cue
        </Button>
      </div>
    </SettingsSection>
  );
}
