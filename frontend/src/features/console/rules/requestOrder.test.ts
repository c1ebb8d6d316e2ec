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
    void lanes.run('mode', () => send('a'));
    expect(log).toEqual(['sent a']);
    void lanes.run('mode', () => send('b'));
    void lanes.run('banner', () => send('banner'));
    expect(log).toEqual(['sent a', 'sent banner']);
    await answer('a');
    expect(log.slice(-1)).toEqual(['sent b']);
  });
});
