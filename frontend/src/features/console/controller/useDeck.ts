// The operator's On Deck actions, the deck's sweep, and the history's clearing and export.
import { useCallback, useEffect } from 'react';
import { toast } from '@/lib/toast';
import { reportBugToast } from '@/lib/bugReport';
import type { ScriptureVerse } from '@/lib/scripture';
import { DECK_EXIT_MS, DECK_SWEEP_MS, expiredDeckIds, queueVerseOnDeck, reorderDeck as reorderDeckItems, togglePinned } from '../rules/deck';
import { downloadWithToast } from '@/lib/download';
import { historyBlob, historyFileName, type HistoryExportFormat } from '../rules/history';
import type { OnDeckItem } from '../types';
import type { ConsoleCore } from './useConsoleState';

export function useDeck(core: ConsoleCore, presentVerse: (verse: ScriptureVerse) => Promise<boolean>, removingIds: ReadonlySet<string>) {
  const { ref, update, set, later } = core;

  // ---- On Deck ---------------------------------------------------------------------------
  const removeDeckItem = useCallback(
    (id: string, delay = DECK_EXIT_MS) => {
      update((s) => ({ ...s, removingIds: new Set(s.removingIds).add(id) }));
      later(() => {
        update((s) => {
          const removingIds = new Set(s.removingIds);
          removingIds.delete(id);
          return { ...s, deck: s.deck.filter((i) => i.id !== id), removingIds };
        });
      }, delay);
    },
    [update, later],
  );

  const queueVerse = useCallback(
    (verse: ScriptureVerse) => {
      update((s) => ({ ...s, deck: queueVerseOnDeck(s.deck, verse) }));
      toast.info(`Queued: ${verse.reference}`);
    },
    [update],
  );

  const presentDeckItem = useCallback(
    async (item: OnDeckItem) => {
      if (!(await presentVerse(item.verse))) return;
      update((s) => ({ ...s, deck: s.deck.map((i) => (i.id === item.id && !i.pinned ? { ...i, added_at: Date.now() } : i)) }));
    },
    [presentVerse, update],
  );

  const togglePin = useCallback(
    (id: string) => {
      const result = togglePinned(ref.current.deck, id);
      if (result.limitReached) {
        toast.warning('You can pin up to 2 verses — unpin one first.');
        return;
      }
      set({ deck: result.deck });
    },
    [set],
  );

  const dismissDeckItem = useCallback(
    (id: string) => {
      const item = ref.current.deck.find((i) => i.id === id);
      if (item && !item.pinned) removeDeckItem(id);
    },
    [removeDeckItem],
  );

  const reorderDeck = useCallback((activeId: string, overId: string | null | undefined) => update((s) => ({ ...s, deck: reorderDeckItems(s.deck, activeId, overId) })), [update]);

  const clearUnpinned = useCallback(() => {
    const ids = ref.current.deck.filter((i) => !i.pinned).map((i) => i.id);
    const n = ids.length;
    if (n === 0) return;
    if (!window.confirm(`Clear ${n} verse${n === 1 ? '' : 's'} from On Deck? Pinned verses will stay.`)) return;
    update((s) => ({ ...s, removingIds: new Set([...s.removingIds, ...ids]) }));
    later(() => {
      update((s) => {
        const removingIds = new Set(s.removingIds);
        ids.forEach((id) => removingIds.delete(id));
        return { ...s, deck: s.deck.filter((i) => i.pinned), removingIds };
      });
      toast.success(`Cleared ${n} from On Deck`);
    }, DECK_EXIT_MS);
  }, [update, later]);

  const clearHistory = useCallback(() => {
    if (ref.current.history.length === 0) return;
    if (!window.confirm('Are you sure you want to clear the session history?')) return;
    // Only the log empties: the verse on air stays on the projector, so Program and Preview keep it.
    set({ history: [] });
    toast.success('History cleared');
  }, [set]);

  const exportHistory = useCallback(async (format: HistoryExportFormat) => {
    const { history, sessionId } = ref.current;
    if (history.length === 0) {
      reportBugToast('No data to export');
      return;
    }
    const name = historyFileName(sessionId, format);
    try {
      await downloadWithToast(name, await historyBlob(history, format));
    } catch (err) {
      reportBugToast(`Could not export the history: ${err instanceof Error ? err.message : String(err)}`);
    }
  }, []);

  // The deck's sweep.
  useEffect(() => {
    const timer = setInterval(() => {
      expiredDeckIds(ref.current.deck, ref.current.removingIds).forEach((id) => removeDeckItem(id));
    }, DECK_SWEEP_MS);
    return () => clearInterval(timer);
  }, [removingIds, removeDeckItem]);

  return { queueVerse, presentDeckItem, togglePin, dismissDeckItem, reorderDeck, clearUnpinned, clearHistory, exportHistory };
}
