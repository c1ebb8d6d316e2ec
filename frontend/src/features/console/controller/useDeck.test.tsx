import { act } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { JOHN, mounted, useFakeService } from './fakeService.testkit';

useFakeService();

describe('history', () => {
  it('clearing the history keeps the verse on air in Program and Preview', async () => {
    const { result } = await mounted();
    await act(() => result.current.presentVerse(JOHN));
    act(() => result.current.clearHistory());
    expect(result.current.state).toMatchObject({ history: [], programVerse: { canonical: 'JHN:3:16' }, previewVerse: { canonical: 'JHN:3:16' } });
  });
});
