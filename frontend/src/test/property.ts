/**
 * Settings shared by the fast-check property tests: a fixed seed, so a run of the suite is
 * repeatable and only a change of the code turns it red. FC_SEED=<n> (or "random") and
 * FC_RUNS_SCALE=<k> explore further: `FC_SEED=random FC_RUNS_SCALE=20 npx vitest run property`.
 */
const seedSetting = process.env.FC_SEED ?? '20261213';
const scale = Math.max(1, Number(process.env.FC_RUNS_SCALE ?? 1) || 1);

export function propertyRuns(numRuns: number): { numRuns: number; seed?: number } {
  const runs = numRuns * scale;
  return seedSetting === 'random' ? { numRuns: runs } : { numRuns: runs, seed: Number(seedSetting) };
}

/** Time limit of one property test, for hangs: jsdom renders crawl on a busy machine. */
export const propertyTimeout = 300_000 * scale;
