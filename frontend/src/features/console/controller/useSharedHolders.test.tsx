import { describe, expect, it, vi } from 'vitest';
import type { BugReportContextProvider } from '@/lib/bugReport';
import { mounted, useFakeService } from './fakeService.testkit';

const provider = vi.hoisted(() => ({ current: null as BugReportContextProvider | null }));
vi.mock('@/lib/bugReport', async (original) => ({
  ...(await original<typeof import('@/lib/bugReport')>()),
  setBugReportContextProvider: (p: BugReportContextProvider) => {
    provider.current = p;
    return () => undefined;
  },
}));

useFakeService();

describe('bug-report context', () => {
  it('names the engine, null without one, and leaves the routing record out without one', async () => {
    await mounted();
    const context = provider.current!();
    expect(context).toHaveProperty('asrBackend', null);
    expect(context).toMatchObject({ transcript: '', recentVerses: [] });
    expect(context).not.toHaveProperty('routingDiagnostics');
  });
});
