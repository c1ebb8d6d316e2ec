import { describe, expect, it } from 'vitest';
import { createRequestLanes } from './requestOrder';

/** A request whose answer the test gives; records when it was sent. */
function requests() {
  const log: string[] = [];
  const answers = new Map<string, () => void>();
  const send = (name: string) => {
    log.push(`sent ${name}`);
    return new Promise<void>((resolve) => answers.set(name, () => (log.push(`answered ${name}`), resolve())));
  };
  const answer = async (name: string) => {
    answers.get(name)!();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { log, send, answer };
}

describe('request lanes', () => {
  it('an idle target sends at once; a busy one keeps the order of the presses', async () => {
    const lanes = createRequestLanes();
    const { log, send, answer } = requests();
    void lanes.run('screen', () => send('a'));
    expect(log).toEqual(['sent a']);
    void lanes.run('screen', () => send('b'));
    void lanes.run('banner', () => send('banner'));
    expect(log).toEqual(['sent a', 'sent banner']);
    await answer('a');
    expect(log.slice(-1)).toEqual(['sent b']);
  });

  it.each([
    ['with a request in flight and one waiting', true],
    ['with nothing in flight', false],
  ])('a take-over %s: sent at once, the waiting one dropped, sent again after the one in flight, then what they kept in their order', async (_n, busy) => {
    const lanes = createRequestLanes();
    const { log, send, answer } = requests();
    const current: Array<() => boolean> = [];
    const keep = (name: string) => () => (log.push(`sent ${name}`), Promise.resolve());
    const first = busy ? lanes.run('screen', (c) => (current.push(c), send('step 1')), keep('kept 1')) : null;
    const second = busy ? lanes.run('screen', () => send('step 2'), keep('kept 2')) : null;
    let repeats = 0;
    const clear = lanes.takeOver('screen', (repeat) => send(repeat ? `clear again ${++repeats}` : 'clear'));
    const after = lanes.run('screen', () => send('present'));
    expect(log.at(-1)).toBe('sent clear');
    if (busy) expect(current[0]()).toBe(false);
    await answer('clear');
    if (busy) {
      expect(log).toEqual(['sent step 1', 'sent clear', 'answered clear']);
      await answer('step 1');
      expect(await second).toBeUndefined();
      expect(log.slice(-2)).toEqual(['answered step 1', 'sent clear again 1']);
      await answer('clear again 1');
      await first;
    }
    await clear;
    expect(log.slice(-3)).toEqual(busy ? ['sent kept 1', 'sent kept 2', 'sent present'] : ['sent clear', 'answered clear', 'sent present']);
    expect(log.filter((l) => l.includes('step 2'))).toEqual([]);
    await answer('present');
    await after;
  });
});
