import { useState } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { NumberField } from './controls';

function SizeField() {
  const [stored, setStored] = useState(72);
  return (
    <>
      <NumberField label="Size" value={stored} onChange={(n) => n !== null && n > 0 && setStored(Math.min(800, Math.max(4, Math.round(n))))} />
      <output>{stored}</output>
    </>
  );
}

describe('number field', () => {
  it('keeps the typed text while focused although the stored value is clamped, then shows the stored value', () => {
    render(<SizeField />);
    const field = screen.getByRole('spinbutton', { name: 'Size' }) as HTMLInputElement;
    field.focus();
    fireEvent.focus(field);
    for (const text of ['1', '12', '120']) fireEvent.change(field, { target: { value: text } });
    expect(field.value).toBe('120');
    expect(screen.getByRole('status')).toHaveTextContent('120');
    fireEvent.change(field, { target: { value: '2' } });
    expect(field.value).toBe('2');
    fireEvent.blur(field);
    expect(field.value).toBe('4');
  });
});
