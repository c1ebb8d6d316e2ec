import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ThemePreset } from '@/lib/theme/types';
import { OutputPreviewTile } from './OutputPreviewTile';
import { resolveChannelPreset, type ChannelThemeSource } from './resolveChannelPreset';

const drawn = vi.hoisted(() => ({ presets: [] as unknown[] }));
vi.mock('./DisplayMonitor', () => ({
  DisplayMonitor: ({ preset }: { preset: unknown }) => {
    drawn.presets.push(preset);
    return null;
  },
}));

const saved = (themes: ThemePreset[]) => localStorage.setItem('veltrane-theme-presets', JSON.stringify(themes));
const program: ThemePreset = { id: 'program', name: 'Program' };

/** A console card: it redraws on every console update and resolves its channel's theme each time. */
function Card({ channel, tick }: { channel: ChannelThemeSource; tick: number }) {
  return <OutputPreviewTile preset={resolveChannelPreset(channel, program)} className={tick >= 0 ? 'tile' : ''} />;
}

beforeEach(() => {
  localStorage.clear();
  drawn.presets = [];
});

describe('output tile memo', () => {
  const sideTheme: ThemePreset = { id: 'side', name: 'Side', background: '#123' };
  const lowerThird: ThemePreset = { id: 'lt', name: 'Lower', lower_third: true };
  it.each<[string, ChannelThemeSource]>([
    ['a saved theme', { theme_id: 'side' }],
    ['a saved lower-third theme', { theme_id: 'lt' }],
    ['a lower-third record of the channel', { theme_id: 'gone', theme: { id: 'gone', name: 'Gone', lower_third: true } }],
    ['the Program theme', {}],
  ])('%s: console updates do not redraw the tile', (_n, channel) => {
    saved([sideTheme, lowerThird]);
    const { rerender } = render(<Card channel={channel} tick={0} />);
    for (let tick = 1; tick <= 5; tick++) rerender(<Card channel={channel} tick={tick} />);
    expect(drawn.presets).toHaveLength(1);
  });

  it.each([
    ['a saved theme', 'side', { ...sideTheme, background: '#456' }],
    ['a saved lower-third theme', 'lt', { ...lowerThird, name: 'Lower 2' }],
  ])('%s changed in the library reaches the tile', (_n, id, edited) => {
    saved([sideTheme, lowerThird]);
    const channel = { theme_id: id };
    const { rerender } = render(<Card channel={channel} tick={0} />);
    saved([sideTheme, lowerThird].map((t) => (t.id === id ? edited : t)));
    rerender(<Card channel={channel} tick={1} />);
    rerender(<Card channel={channel} tick={2} />);
    expect(drawn.presets).toHaveLength(2);
    expect(drawn.presets[1]).toMatchObject({ name: edited.name });
  });
});
