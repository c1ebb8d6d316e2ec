import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { TooltipProvider } from '@/components/ui/tooltip';
import { ConsoleProvider } from './ConsoleContext';
import type { ConsoleController } from './controller/useConsoleController';
import { TranscriptCard } from './TranscriptCard';

function card(listening: boolean, playing: boolean) {
  const controller = {
    state: { transcript: 'In the beginning.', lastSegment: 'In the beginning.', partial: '', listening, engines: [], engine: null },
    playing,
    capture: { rmsLevel: 0 },
  } as unknown as ConsoleController;
  return render(
    <TooltipProvider>
      <ConsoleProvider controller={controller}>
        <TranscriptCard />
      </ConsoleProvider>
    </TooltipProvider>,
  );
}

describe('transcript stream', () => {
  it.each([
    ['read-aloud playing while listening shows the ducked-microphone note', true, true, true],
    ['read-aloud playing after listening stopped shows it too', false, true, true],
    ['silence while listening shows the caret, not the note', true, false, false],
  ])('%s', (_n, listening, playing, shown) => {
    card(listening, playing);
    expect(screen.queryByText('[Mic ducked during playback]') !== null).toBe(shown);
  });
});
