import { useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import {
  closeWindow,
  isWinLinuxDesktopShell,
  isWindowMaximized,
  minimizeWindow,
  onWindowResized,
  toggleMaximizeWindow,
} from '../../lib/shell';
import { cn } from '../ui/cn';

function ControlButton({
  label,
  title,
  onClick,
  className,
  children,
}: {
  label: string;
  title: string;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      data-no-drag=""
      aria-label={label}
      title={title}
      onClick={onClick}
      className={cn(
        'inline-flex h-8 w-10 items-center justify-center rounded-md text-muted-foreground outline-none transition-colors hover:bg-accent hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50',
        className,
      )}
    >
      <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1" aria-hidden="true">
        {children}
      </svg>
    </button>
  );
}

/** Minimize, maximize/restore and close for the frameless window; nothing outside the desktop shell. */
export function WindowControlsSlot({ withDivider = false }: { withDivider?: boolean }) {
  const [visible] = useState(isWinLinuxDesktopShell);
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!visible) return;
    let alive = true;
    const refresh = () => {
      void isWindowMaximized().then((m) => {
        if (alive) setMaximized(m);
      });
    };
    refresh();
    let unlisten: (() => void) | null = null;
    void Promise.resolve(onWindowResized(refresh)).then((fn) => {
      if (alive) unlisten = fn;
      else fn();
    });
    return () => {
      alive = false;
      unlisten?.();
    };
  }, [visible]);

  if (!visible) return null;
  return (
    <div data-no-drag="" className="flex items-center gap-0.5">
      {withDivider && <span aria-hidden="true" className="mx-1.5 h-5 w-px bg-border" />}
      <ControlButton label="Minimize window" title="Minimize" onClick={() => void minimizeWindow()}>
        <path d="M0.5 5h9" />
      </ControlButton>
      {maximized ? (
        <ControlButton label="Restore window" title="Restore" onClick={() => void toggleMaximizeWindow()}>
          <rect x="0.5" y="2.5" width="7" height="7" />
          <path d="M2.5 2.5V0.5h7v7h-2" />
        </ControlButton>
      ) : (
        <ControlButton label="Maximize window" title="Maximize" onClick={() => void toggleMaximizeWindow()}>
          <rect x="0.5" y="0.5" width="9" height="9" />
        </ControlButton>
      )}
      <ControlButton
        label="Close window"
        title="Close"
        onClick={() => void closeWindow()}
        className="hover:bg-destructive hover:text-white active:bg-[#DC2626]"
      >
        <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />
      </ControlButton>
    </div>
  );
}
