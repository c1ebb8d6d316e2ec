import { useEffect, useState } from 'react';
import { KeyboardIcon } from 'lucide-react';
import { APP_EVENTS, onAppEvent } from '../../lib/config';
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
} from '../ui/dialog';
import { ShortcutGroupList } from './ShortcutGroupList';

/** True while the operator types in a field or another dialog is open. */
export function isTypingOrDialogOpen(doc: Document = document): boolean {
  const el = doc.activeElement as HTMLElement | null;
  if (el) {
    const tag = el.tagName;
    if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable) {
      return true;
    }
  }
  return doc.querySelector('[role="dialog"]') !== null;
}

export function ShortcutsOverlay() {
  const [open, setOpen] = useState(false);

  useEffect(() => onAppEvent(APP_EVENTS.openShortcuts, () => setOpen(true)), []);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== '?' || e.ctrlKey || e.metaKey || e.altKey) return;
      if (isTypingOrDialogOpen()) return;
      e.preventDefault();
      setOpen(true);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent className="max-h-[85vh] overflow-y-auto sm:max-w-xl">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <KeyboardIcon className="size-5 text-primary-fg" />
            Keyboard shortcuts
          </DialogTitle>
          <DialogDescription>
            Single keys work anywhere on the control panel — except while typing in a field or
            with a dialog open.
          </DialogDescription>
        </DialogHeader>
        <ShortcutGroupList />
      </DialogContent>
    </Dialog>
  );
}
