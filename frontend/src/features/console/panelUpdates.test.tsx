// What a change of the console draws again: each panel follows its own part of the console, so a
// message redraws the panels whose data it changed, and the input level and the clock redraw no
// panel and not the console's root.
import { Profiler, memo, type ReactNode } from 'react';
import { act, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TooltipProvider } from '@/components/ui/tooltip';
import type { createInputLevel } from '@/lib/audio';
import { openLastSocket, stubConsoleService, stubWebSocket } from '@/test/fakeSocket';
import { ConsoleHeader } from './ConsoleHeader';
import { ConsoleProvider } from './ConsoleContext';
import { type ConsoleController, useConsoleController } from './controller/useConsoleController';
import { MonitorsCard } from './MonitorsCard';
import { OnDeckCard } from './OnDeckCard';
import { TranscriptCard } from './TranscriptCard';

const PANELS = ['header', 'monitors', 'transcript', 'deck'] as const;
type PanelName = (typeof PANELS)[number];
const drawn = { root: 0, header: 0, monitors: 0, transcript: 0, deck: 0 };
const count = (id: string) => void drawn[id as PanelName]++;
const reset = () => Object.keys(drawn).forEach((k) => (drawn[k as keyof typeof drawn] = 0));

/** The panels, each in a profiler that counts the commits in which it was drawn. */
const Panels = memo(function Panels() {
  const counted = (id: PanelName, panel: ReactNode) => (
    <Profiler id={id} onRender={count}>
      {panel}
    </Profiler>
  );
  return (
    <>
      {counted('header', <ConsoleHeader onOpenSave={() => {}} onOpenBanner={() => {}} />)}
      {counted('monitors', <MonitorsCard />)}
      {counted('transcript', <TranscriptCard />)}
      {counted('deck', <OnDeckCard />)}
    </>
  );
});

let controller: ConsoleController;
function Page() {
  drawn.root++;
  controller = useConsoleController();
  return (
    <TooltipProvider>
      <ConsoleProvider controller={controller}>
        <Panels />
      </ConsoleProvider>
    </TooltipProvider>
  );
}

const verse = (n: number, confidence: number) => ({ reference: `John 3:${n}`, canonical: `JHN:3:${n}`, book: 'John', chapter: 3, verse: n, text: `Verse ${n}.`, confidence });
const detection = (n: number, confidence: number) =>
  JSON.stringify({ type: 'scripture', verses: [verse(n, confidence)], transcript: `line ${n}.`, timestamp: n, detection_latency_ms: 10 });

async function listeningConsole() {
  render(<Page />);
  await waitFor(() => expect(controller.state.metadataReady).toBe(true));
  act(() => controller.startListening());
  const send = openLastSocket();
  // The first line makes the sermon savable (the header's save button); the capture's failed start
  // (no microphone here) settles.
  send(JSON.stringify({ type: 'transcript', text: 'In the beginning.', timestamp: 0 }));
  await waitFor(() => expect(screen.getByText(/In the beginning/)).toBeTruthy());
  await new Promise((r) => setTimeout(r, 400));
  reset();
  return send;
}

beforeEach(() => {
  localStorage.clear();
  history.replaceState(null, '', '/control/?session=SESS01');
  stubWebSocket();
  stubConsoleService();
  vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('what a change of the console draws again', () => {
  it.each([
    ['a line of transcript', JSON.stringify({ type: 'transcript', text: 'And God said.', timestamp: 1 }), ['transcript']],
    ['a partial line', JSON.stringify({ type: 'transcript_partial', text: 'And God' }), ['transcript']],
    ['a weak detection (On Deck)', detection(1, 0.75), ['transcript', 'deck']],
    ['a strong detection (on air)', detection(2, 0.95), ['transcript', 'deck', 'monitors']],
  ] as const)('%s draws only the panels whose data it changed', async (_name, frame, changed) => {
    const send = await listeningConsole();
    send(frame);
    for (const panel of PANELS) expect({ panel, drawn: drawn[panel] > 0 }).toEqual({ panel, drawn: (changed as readonly string[]).includes(panel) });
  });

  it('the input level moves the meter without drawing a panel or the console again', async () => {
    await listeningConsole();
    const level = controller.capture.level as ReturnType<typeof createInputLevel>;
    const meter = screen.getByRole('meter', { name: 'Input level' });
    for (const rms of [0.02, 0.2, 0.07, 0]) {
      act(() => level.set(rms));
      expect(meter.getAttribute('aria-valuenow')).toBe(String(Math.round(Math.min(800 * rms, 100))));
    }
    expect(drawn).toEqual({ root: 0, header: 0, monitors: 0, transcript: 0, deck: 0 });
  });

  it('the clock and the level samples of each second draw the clock alone', async () => {
    await listeningConsole();
    const samples = () => controller.stateRef.current.levelSamples.length;
    const before = samples();
    await waitFor(() => expect(samples()).toBeGreaterThan(before + 1), { timeout: 10_000 });
    expect(screen.getByLabelText('Session time').textContent).toMatch(/^00:0\d$/);
    expect({ root: drawn.root, monitors: drawn.monitors, transcript: drawn.transcript, deck: drawn.deck }).toEqual({ root: 0, monitors: 0, transcript: 0, deck: 0 });
  });
});
