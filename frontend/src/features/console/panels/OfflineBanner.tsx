// A notice while the browser reports no network.
import { useEffect, useState } from 'react';
import { WifiOffIcon } from 'lucide-react';

export function OfflineBanner() {
  const [online, setOnline] = useState(() => (typeof navigator === 'undefined' ? true : navigator.onLine));
  useEffect(() => {
    const up = () => setOnline(true);
    const down = () => setOnline(false);
    window.addEventListener('online', up);
    window.addEventListener('offline', down);
    setOnline(navigator.onLine);
    return () => {
      window.removeEventListener('online', up);
      window.removeEventListener('offline', down);
    };
  }, []);
  if (online) return null;
  return (
    <div role="status" aria-live="polite" className="flex items-start gap-3 rounded-lg border border-amber-500/40 bg-amber-500/10 px-4 py-3 text-sm">
      <WifiOffIcon className="mt-0.5 size-4 shrink-0 text-amber-600 dark:text-amber-400" />
      <div>
        <p className="font-semibold">You’re offline</p>
        <p className="text-muted-foreground">
          Local transcription and playback still work. Cloud ASR (Deepgram, OpenAI), AI sermon quotes, model downloads, and app updates will resume when the connection returns.
        </p>
      </div>
    </div>
  );
}
