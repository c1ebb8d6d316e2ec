import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ImagePlusIcon, SendIcon, XIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { OWN_ESCAPE, escapeOwnedByField } from '../../components/ui/dialog';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../components/ui/select';
import { SettingsSection } from '../../components/ui/settings-section';
import { Switch } from '../../components/ui/switch';
import { buildSessionDiagnostics } from '../../lib/bugReport';
import { Segmented } from './GeneralConfig';
import {
  EMPTY_FIELDS,
  MAX_SCREENSHOTS,
  SCREENSHOT_TYPES,
  acceptScreenshots,
  buildSubmission,
  isComplete,
  sendFeedback,
  uploadScreenshot,
  type FeedbackFields,
  type FeedbackPriority,
  type FeedbackType,
} from './feedback';

interface Shot {
  file: File;
  preview: string;
}

const fieldClass =
  'w-full rounded-md border border-border bg-transparent px-3 py-2 text-sm outline-none placeholder:text-muted-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50';

function Field({ label, required, children }: { label: string; required?: boolean; children: ReactNode }) {
  return (
    <label className="block space-y-1">
      <span className="text-sm font-medium">
        {label}
        {required && <span className="text-destructive">*</span>}
      </span>
      {children}
    </label>
  );
}

const NO_PRIORITY = '__none__';

/** Bug reports and feature requests to the maker, with screenshots and optional diagnostics. */
export function FeedbackPanel({ sessionId }: { sessionId: string | null }) {
  const [type, setType] = useState<FeedbackType>('bug');
  const [fields, setFields] = useState<FeedbackFields>(EMPTY_FIELDS);
  const [shots, setShots] = useState<Shot[]>([]);
  const [includeDiagnostics, setIncludeDiagnostics] = useState(true);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const shotsRef = useRef(shots);
  shotsRef.current = shots;

  useEffect(() => () => shotsRef.current.forEach((s) => URL.revokeObjectURL(s.preview)), []);

  const set = (name: keyof FeedbackFields, value: string, required = false) => {
    setFields((f) => ({ ...f, [name]: value }));
    if (required) setSuccess(false);
  };

  const clearShots = () => {
    shots.forEach((s) => URL.revokeObjectURL(s.preview));
    setShots([]);
  };

  const addFiles = (list: FileList | null) => {
    if (!list) return;
    const taken = acceptScreenshots(shots.length, Array.from(list));
    setShots((s) => [...s, ...taken.map((file) => ({ file, preview: URL.createObjectURL(file) }))]);
  };

  const removeShot = (i: number) => {
    URL.revokeObjectURL(shots[i].preview);
    setShots((s) => s.filter((_, j) => j !== i));
  };

  const clearAll = () => {
    setFields(EMPTY_FIELDS);
    clearShots();
    setError(null);
    setSuccess(false);
  };

  const submit = async () => {
    setError(null);
    setSuccess(false);
    setSending(true);
    try {
      const urls: string[] = [];
      for (const shot of shots) {
        const url = await uploadScreenshot(shot.file);
        if (url) urls.push(url);
      }
      const extraContext = includeDiagnostics
        ? [sessionId ? `Session: ${sessionId}` : null, buildSessionDiagnostics()].filter((l) => l !== null).join('\n')
        : null;
      const failure = await sendFeedback(buildSubmission(type, fields, { screenshotUrls: urls, extraContext }));
      if (failure) {
        setError(failure);
        return;
      }
      setSuccess(true);
      setFields(EMPTY_FIELDS);
      clearShots();
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : 'Submission failed');
    } finally {
      setSending(false);
    }
  };

  const complete = isComplete(type, fields);
  const hasInput = fields.whatWentWrong !== '' || fields.whereItHappened !== '' || fields.idea !== '' || shots.length > 0;

  return (
    <SettingsSection
      // Escape in a field only leaves the field; a second Escape closes the settings.
      onKeyDown={(e) => {
        if (e.key === 'Escape' && escapeOwnedByField(e.nativeEvent) && e.target instanceof HTMLElement) e.target.blur();
      }}
      icon={<SendIcon />}
      title="Send feedback"
      description="Tell us what broke or what you'd like to see. Attaching diagnostics helps us reproduce bugs faster."
    >
      <Segmented
        label="Feedback type"
        options={[
          { value: 'bug', label: 'Bug report' },
          { value: 'feature', label: 'Feature request' },
        ]}
        value={type}
        onChange={(t) => {
          setType(t);
          setSuccess(false);
        }}
      />
      {type === 'bug' ? (
        <div className="space-y-3">
          <Field label="What went wrong? " required>
            <textarea
              rows={3}
              {...OWN_ESCAPE}
              className={fieldClass}
              placeholder="Describe the problem you ran into"
              value={fields.whatWentWrong}
              onChange={(e) => set('whatWentWrong', e.target.value, true)}
            />
          </Field>
          <Field label="Where did it happen? " required>
            <input
              {...OWN_ESCAPE}
              className={fieldClass}
              placeholder="e.g. Live console, Display screen, Settings"
              value={fields.whereItHappened}
              onChange={(e) => set('whereItHappened', e.target.value, true)}
            />
          </Field>
          <Field label="What should have happened instead?">
            <textarea
              rows={2}
              {...OWN_ESCAPE}
              className={fieldClass}
              placeholder="Optional — what you expected"
              value={fields.whatGoodLooksLike}
              onChange={(e) => set('whatGoodLooksLike', e.target.value)}
            />
          </Field>
          <Field label="Steps to reproduce">
            <textarea
              rows={2}
              {...OWN_ESCAPE}
              className={fieldClass}
              placeholder="Optional — how can we make this happen again?"
              value={fields.stepsToReproduce}
              onChange={(e) => set('stepsToReproduce', e.target.value)}
            />
          </Field>
        </div>
      ) : (
        <div className="space-y-3">
          <Field label="What's your idea? " required>
            <textarea
              rows={3}
              {...OWN_ESCAPE}
              className={fieldClass}
              placeholder="Describe the feature you'd like to see"
              value={fields.idea}
              onChange={(e) => set('idea', e.target.value, true)}
            />
          </Field>
          <Field label="Why does it matter to you?">
            <textarea
              rows={2}
              {...OWN_ESCAPE}
              className={fieldClass}
              placeholder="Optional — your use case or workflow"
              value={fields.useCase}
              onChange={(e) => set('useCase', e.target.value)}
            />
          </Field>
          <div className="space-y-1">
            <span className="text-sm font-medium">How important is this?</span>
            <Select
              value={fields.priority || NO_PRIORITY}
              onValueChange={(v) => set('priority', v === NO_PRIORITY ? '' : (v as FeedbackPriority))}
            >
              <SelectTrigger className="w-48" aria-label="How important is this?">
                <SelectValue placeholder="Select..." />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={NO_PRIORITY}>Select...</SelectItem>
                <SelectItem value="nice_to_have">Nice to have</SelectItem>
                <SelectItem value="important">Important</SelectItem>
                <SelectItem value="critical">Critical</SelectItem>
              </SelectContent>
            </Select>
          </div>
        </div>
      )}

      <div className="space-y-2">
        <span className="text-sm font-medium">Screenshots</span>
        <div className="flex flex-wrap items-center gap-2">
          {shots.map((s, i) => (
            <div key={s.preview} className="group relative size-16 overflow-hidden rounded-md border border-border">
              <img src={s.preview} alt={`Screenshot ${i + 1}`} className="size-full object-cover" />
              <button
                type="button"
                aria-label={`Remove screenshot ${i + 1}`}
                onClick={() => removeShot(i)}
                className="absolute right-0.5 top-0.5 hidden rounded bg-black/70 p-0.5 text-white group-hover:block"
              >
                <XIcon className="size-3" />
              </button>
            </div>
          ))}
          {shots.length < MAX_SCREENSHOTS && (
            <Button size="sm" variant="link" onClick={() => fileInput.current?.click()}>
              <ImagePlusIcon />
              Add screenshot
            </Button>
          )}
          <input
            ref={fileInput}
            type="file"
            multiple
            hidden
            accept={SCREENSHOT_TYPES.join(',')}
            data-testid="screenshot-input"
            onChange={(e) => {
              addFiles(e.target.files);
              e.target.value = '';
            }}
          />
        </div>
        <p className="text-xs text-muted-foreground">Up to {MAX_SCREENSHOTS} images, 4 MB each</p>
      </div>

      <div className="flex items-start justify-between gap-4">
        <div className="space-y-1">
          <p className="text-sm font-medium">Include diagnostics</p>
          <p className="text-xs text-muted-foreground">Include app version, session ID, and browser info to help reproduce issues.</p>
        </div>
        <Switch aria-label="Include diagnostics" checked={includeDiagnostics} onCheckedChange={setIncludeDiagnostics} />
      </div>

      {error && <p className="text-sm text-destructive">{error}</p>}
      {success && (
        <div className="rounded-md border border-live/40 bg-live/10 p-3 text-sm">
          Feedback received — thank you.{' '}
          <button type="button" className="text-primary-fg underline-offset-2 hover:underline" onClick={() => setSuccess(false)}>
            Submit another
          </button>
        </div>
      )}
      <div className="flex gap-2">
        <Button onClick={() => void submit()} disabled={sending || !complete}>
          {sending ? 'Submitting…' : `Submit ${type === 'bug' ? 'bug report' : 'feature request'}`}
        </Button>
        {hasInput && !success && (
          <Button variant="ghost" onClick={clearAll} disabled={sending}>
            Clear
          </Button>
        )}
      </div>
    </SettingsSection>
  );
}
