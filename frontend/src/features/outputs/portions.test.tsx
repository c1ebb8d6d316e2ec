import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { OutputChannel } from '../../lib/api';
import { PortionsControl } from './cardParts';

const channel = (pagination: OutputChannel['pagination']): OutputChannel =>
  ({ id: 's2', name: 'Screen 2', type: 'external', enabled: false, pagination }) as OutputChannel;

describe('the words-per-portion field', () => {
  it('left while typed in, it shows the service’s value when it comes back', () => {
    const { rerender } = render(<PortionsControl channel={channel({ mode: 'manual', words_per_portion: 12 })} />);
    const field = screen.getByLabelText('Words per portion');
    field.focus();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: '3' } });
    // The mode changes elsewhere while the field holds the focus: it leaves without a blur.
    rerender(<PortionsControl channel={channel({ mode: 'off' })} />);
    rerender(<PortionsControl channel={channel({ mode: 'manual', words_per_portion: 20 })} />);
    expect((screen.getByLabelText('Words per portion') as HTMLInputElement).value).toBe('20');
  });
});
