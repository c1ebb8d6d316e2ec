// What the operator's presses mean, read in press order, each against what the console showed when
// it was made: the picture the console, the service and the room should end on. Both property tests
// of the console (in Vitest and in Chromium) read the presses with it.

/** What the console shows: the Program verse, the verse staged, the output switch. */
export interface Shown {
  program: string | null;
  staged: string | null;
  live: boolean;
}

/** What the presses mean so far: the console's picture and the service's output switch (null before any). */
export interface Meaning extends Shown {
  output: boolean | null;
}

/** Reads presses from a starting picture; `log` names them, for a failure's message. */
export function pressMeaning(start: Meaning) {
  const meaning: Meaning = { ...start };
  const log: string[] = [`from ${JSON.stringify(start)}`];
  const mean = (what: string, change: (m: Meaning) => void) => {
    log.push(what);
    change(meaning);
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
    clear: (how = 'Escape') => mean(how, (m) => ((m.program = null), (m.live = false))),
  };
}
