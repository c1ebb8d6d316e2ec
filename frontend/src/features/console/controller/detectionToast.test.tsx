import { render } from '@testing-library/react';
import { act, type ReactElement } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

const told = vi.hoisted(() => [] as Array<{ at: number; title: unknown; data: { duration: number; icon: ReactElement; onDismiss: () => void; onAutoClose: () => void } }>);
vi.mock('@/lib/toast', () => ({ toast: (title: unknown, data: never) => told.push({ at: Date.now(), title, data }) }));

const { DETECTION_TOAST_MS, showDetectionToast } = await import('./detectionToast');

beforeEach(() => {
  vi.useFakeTimers();
  told.length = 0;
});
afterEach(() => {
  // The toast of one case is gone before the next.
  told.at(-1)?.data.onAutoClose();
  vi.useRealTimers();
});

it('a run of detections tells the toaster at most once a second, and each time so that the toast ends 4 s after the newest', () => {
  const at: number[] = [];
  for (let n = 0; n < 20; n++) {
    at.push(Date.now());
    showDetectionToast(n % 4 === 3 ? 'info' : 'success', `Live: John 3:${n}`);
    vi.advanceTimersByTime(270);
  }
  vi.advanceTimersByTime(5000);
  // Told at once, then at most once a second while the run lasts, and not again after it.
  expect(told[0].at).toBe(at[0]);
  expect(told.length).toBeGreaterThanOrEqual(5);
  expect(told.length).toBeLessThanOrEqual(7);
  for (let i = 1; i < told.length; i++) expect(told[i].at - told[i - 1].at).toBeGreaterThanOrEqual(1000);
  for (const t of told) {
    const newest = Math.max(...at.filter((a) => a <= t.at));
    expect(t.at + t.data.duration).toBe(newest + DETECTION_TOAST_MS);
  }
  expect(told.at(-1)!.at + told.at(-1)!.data.duration).toBe(at.at(-1)! + DETECTION_TOAST_MS);
});

it('shows the newest words and the icon of their kind without telling the toaster again', () => {
  showDetectionToast('success', 'Live: John 3:16');
  const { container } = render(
    <p>
      {told[0].title as ReactElement}
      {told[0].data.icon}
    </p>,
  );
  expect(container.textContent).toBe('Live: John 3:16');
  expect(container.querySelector('.lucide-circle-check')).not.toBeNull();
  act(() => showDetectionToast('info', 'Detected: Romans 8:28 — review'));
  expect(container.textContent).toBe('Detected: Romans 8:28 — review');
  expect(container.querySelector('.lucide-info')).not.toBeNull();
  expect(told).toHaveLength(1);
});

it('a toast closed (by the operator or its time) is raised again at once by the next detection', () => {
  showDetectionToast('success', 'Live: John 3:16');
  vi.advanceTimersByTime(300);
  told[0].data.onDismiss();
  showDetectionToast('success', 'Live: John 3:17');
  expect(told).toHaveLength(2);
  expect(told[1].data.duration).toBe(DETECTION_TOAST_MS);
  vi.advanceTimersByTime(5000);
  expect(told).toHaveLength(2);
});
