// What the operator's presses (and the service's own moves) mean, read in order, each against what
// the console showed when it came: the picture the console, the service and the room should end on.
// Both property tests of the console (in Vitest and in Chromium) read the presses with it.

/** What the console shows: the Program verse, the verse staged, the output switch, the emphasis on the Program (a key; null for none). */
export interface Shown {
  program: string | null;
  staged: string | null;
  live: boolean;
  emphasis?: string | null;
}

/** What the presses mean so far: the console's picture and the service's output switch (null before any). */
export interface Meaning extends Shown {
  output: boolean | null;
  /**
   * The emphasis when the Program left its verse and came back to it: it stays if the verses between
   * were folded away before any showed (the console never left the verse), and goes if one showed.
   */
  emphasisEither?: string | null;
}

/** Reads presses from a starting picture; `log` names them, for a failure's message. */
export function pressMeaning(start: Meaning) {
  const meaning: Meaning = { ...start };
  // The emphasis belongs to the verse it was made on: another Program verse has none.
  let emphasis: { on: string | null; key: string } | null = start.emphasis ? { on: start.program, key: start.emphasis } : null;
  let left: { on: string | null; key: string } | null = null;
  const log: string[] = [`from ${JSON.stringify(start)}`];
  /** `atOnce`: the console drops the Program at the press (Escape, a reset), so its emphasis cannot come back. */
  const mean = (what: string, change: (m: Meaning) => void, atOnce = false) => {
    log.push(what);
    const before = meaning.program;
    change(meaning);
    if (meaning.program !== before && emphasis) [left, emphasis] = [emphasis, null];
    if (atOnce) left = null;
    meaning.emphasis = emphasis && emphasis.on === meaning.program ? emphasis.key : null;
    meaning.emphasisEither = !meaning.emphasis && left && left.on === meaning.program ? left.key : null;
  };
  /** A verse put on air puts the output live. */
  const putOnAir = (m: Meaning, reference: string) => {
    m.program = reference;
    if (!m.live) m.output = true;
    m.live = true;
  };
  return {
    meaning,
    log,
    /** Something that happened and means nothing for the screens. */
    note: (what: string) => log.push(what),
    stage: (reference: string, how = 'stage') => mean(`${how} ${reference}`, (m) => (m.staged = reference)),
    discard: (how = 'Discard') => mean(how, (m) => (m.staged = null)),
    present: (reference: string, how = 'Present') => mean(`${how} ${reference}`, (m) => putOnAir(m, reference)),
    /** A Take of the verse that showed as staged. */
    take: (staged: string, how = 'Take') => mean(`${how} ${staged}`, (m) => (putOnAir(m, staged), (m.staged = null))),
    /** The switch pressed while it showed `live`: it turns the other way. */
    toggle: (live: boolean, how = '') => mean(`${how}switch ${live ? 'off' : 'on'}`, (m) => ((m.live = !live), (m.output = !live))),
    step: (target: string) => mean(`step to ${target}`, (m) => (m.program = target)),
    /** Escape: no Program, the room blanked (the output off). */
    clear: (how = 'Escape') => mean(how, (m) => ((m.program = null), (m.live = false), (m.output = false)), true),
    /** A Full-log row: its verse on the Program, the switch as it is. */
    rebroadcast: (reference: string) => mean(`re-broadcast ${reference}`, (m) => (m.program = reference)),
    /** Words emphasised on the verse the Live monitor showed (`on`); null clears the emphasis. */
    emphasize: (on: string | null, key: string | null) =>
      mean(key ? `emphasis ${key} on ${on}` : 'clear the emphasis', () => ((emphasis = key ? { on, key } : null), (left = null))),
    /** An auto-live detection that crossed a verse asked for: the press stands, the output goes live. */
    serviceLive: (how: string) => mean(how, (m) => (m.live ? undefined : ((m.live = true), (m.output = true)))),
    /** The service put a verse on air itself: an auto-live detection sets the output live, an advance or a translation does not touch it. */
    serviceOnAir: (reference: string, how: string, live: boolean) =>
      mean(`${how} ${reference}`, (m) => (live ? putOnAir(m, reference) : (m.program = reference))),
    /** The settings' session reset: no Program, nothing staged. */
    reset: (how = 'Reset session') => mean(how, (m) => ((m.program = null), (m.staged = null)), true),
    /**
     * The console loaded again (a reload, the window opened again): it takes what the room shows, with
     * its emphasis, as its Program, live; with nothing on air it has none, and the output goes live.
     */
    load: (onAir: { program: string; emphasis: string | null } | null) => {
      mean(`the console loads with ${onAir ? onAir.program : 'nothing'} on air`, (m) => Object.assign(m, { program: onAir?.program ?? null, staged: null, live: true, output: true }), true);
      emphasis = onAir?.emphasis ? { on: onAir.program, key: onAir.emphasis } : null;
      meaning.emphasis = emphasis?.key ?? null;
    },
  };
}
