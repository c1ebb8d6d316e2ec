// What the console loads from the service when the page starts: the transcription engines, whether
// the service has voices of its own, and the Bible's metadata; engines and metadata are retried
// quietly, each with its own timer.
import { useEffect } from 'react';
import { reportBugToast } from '@/lib/bugReport';
import { fetchTtsAvailable } from '../api';
import { loadBibleMetadata } from '../bibleMetadata';
import type { ConsoleCore } from './useConsoleState';

const RETRY_MS = 1000;
const MAX_RETRIES = 10;

export function useStartupLoads(core: ConsoleCore, loadEngines: () => Promise<void>) {
  const { metaRef, set } = core;
  useEffect(() => {
    let alive = true;
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const attempt = (task: () => Promise<unknown>, n: number, onGiveUp?: () => void) => {
      task().catch(() => {
        if (!alive) return;
        if (n >= MAX_RETRIES) {
          onGiveUp?.();
          return;
        }
        const timer = setTimeout(() => {
          timers.delete(timer);
          attempt(task, n + 1, onGiveUp);
        }, RETRY_MS);
        timers.add(timer);
      });
    };
    attempt(() => loadEngines(), 0);
    void fetchTtsAvailable().then((available) => alive && set({ serviceVoicesAvailable: available }));
    attempt(
      async () => {
        const meta = await loadBibleMetadata();
        if (!alive) return;
        metaRef.current = meta;
        set({ metadataReady: true });
      },
      0,
      () => reportBugToast('Could not load Bible metadata — verse navigation is unavailable. Check the backend connection.'),
    );
    return () => {
      alive = false;
      timers.forEach(clearTimeout);
    };
  }, [loadEngines, metaRef, set]);
}
