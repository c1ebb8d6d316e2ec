import { useEffect, useRef } from 'react';
import { TOOLS } from './CanvasChrome';
import type { DesignTool } from './geometry';

const isTextTarget = (el: EventTarget | null) => {
  if (!(el instanceof HTMLElement)) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable;
};

/**
 * The tool keys, anywhere in the window while the canvas is shown: Escape (also in a field) calls
 * `onEscape`; V, R, O and L choose a tool unless a field has the focus or Ctrl, Cmd or Alt is held.
 */
export function useToolKeys(onToolChange: (tool: DesignTool) => void, onEscape: () => void): void {
  const latest = useRef({ onToolChange, onEscape });
  latest.current = { onToolChange, onEscape };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        latest.current.onEscape();
        return;
      }
      if (isTextTarget(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
      const tool = TOOLS.find((t) => t.key === e.key.toUpperCase());
      if (tool) latest.current.onToolChange(tool.tool);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
