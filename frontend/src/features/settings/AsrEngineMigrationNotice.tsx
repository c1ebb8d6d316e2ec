import { useEffect, useState } from 'react';
import { InfoIcon, XIcon } from 'lucide-react';
import { FETCH_TIMEOUT_MS, SETTINGS_KEYS, getSetting, setSetting } from '../../lib/config';
import { fetchAsrBackendList } from './api';

/** Tells operators whose default engine is a local one not installed here that transcription moved to the cloud. */
export function AsrEngineMigrationNotice() {
  const [dismissed, setDismissed] = useState(() => getSetting<boolean>(SETTINGS_KEYS.asrEngineMigrationDismissed) === true);
  const [show, setShow] = useState(false);

  useEffect(() => {
    if (dismissed) return;
    let stopped = false;
    fetchAsrBackendList(FETCH_TIMEOUT_MS.poll)
      .then((list) => {
        const def = list.backends.find((e) => e.id === list.default);
        if (!stopped) setShow(def?.local === true && def.engine_installed === false);
      })
      .catch(() => {});
    return () => {
      stopped = true;
    };
  }, [dismissed]);

  if (dismissed || !show) return null;
  return (
    <div className="relative flex gap-3 rounded-lg border border-border bg-raised p-4">
      <InfoIcon className="mt-0.5 size-4 shrink-0 text-primary-fg" />
      <div className="space-y-1 pr-6">
        <p className="text-sm font-semibold">Now using Deepgram for transcription</p>
        <p className="text-sm text-muted-foreground">
          This update shrinks the installer by moving on-device Whisper out of the default download. Veltrane switched you
          to Deepgram (cloud) automatically — no setup needed, and your other settings are unchanged.
        </p>
      </div>
      <button
        type="button"
        aria-label="Dismiss transcription engine notice"
        className="absolute right-2 top-2 rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
        onClick={() => {
          setSetting(SETTINGS_KEYS.asrEngineMigrationDismissed, true);
          setDismissed(true);
        }}
      >
        <XIcon className="size-4" />
      </button>
    </div>
  );
}
