// What the operator's screen presses and the service's answers must leave on the service (the verse
// on air, the output switch) and on the console (the Program verse, "Staged", the switch), as a
// small model that knows nothing of the controller. screen.property.test.tsx holds the controller
// to it. The rules:
//
// 1. Order. The requests that change what the screens show reach the service one after another in
//    the order of the presses: the next is sent once the one before has been answered.
// 2. A clear overtakes what waits. Escape clears both monitors at the press and sends the clear at
//    once; the presses still waiting are dropped; the answer to the request in flight changes
//    nothing on the console, and the clear is sent once more after it. Presses made after the clear
//    wait for all of that.
// 3. The operator's last press wins over a later answer. A verse put on air sets the output live,
//    unless the switch was pressed after the verse was asked for; so a Present or Take pressed after
//    a switch-off still presents and puts the output live.
// 4. One Take per staging. A Take pressed while a Take of the same staging waits does nothing; a
//    Take pressed after a clear is a press of its own. A Take that went on air ends the staging,
//    unless another verse was staged meanwhile.
// 5. The switch shows its position at the press. Off: the output-off request with the session's
//    key, falling back to the clear; on: the output-on request, falling back to putting the Program
//    verse on air again. A failed request changes nothing more on the console.
// 6. A key repeat is not a press. Space and Escape held down act once; the repeats of a key whose
//    press ran a console command are the console's (they reach no focused control), the repeats of
//    any other key are not.

/** A press of the operator's; verses are named by their reference. */
export type Press =
  | { kind: 'stage'; reference: string }
  | { kind: 'discard' }
  | { kind: 'present'; reference: string }
  | { kind: 'take' }
  | { kind: 'clear' }
  | { kind: 'switch'; on: boolean };

/** A request as the service sees it: "override <reference>", "clear", "key", "output on" or "output off". */
export type Call = string;

/** A Present or a Take: a verse asked for, and the switch presses counted when it was. */
type Put = { kind: 'put'; reference: string; seen: number; claim: Claim | null };
type Switch = { kind: 'switch'; on: boolean; press: number };
type Turn = (Put | Switch) & { started: boolean; overtaken: boolean };
/** A clear in the order: `again` while it is still to be sent a second time. */
type Clear = { kind: 'clear'; answered: boolean; again: boolean };
type Task = Turn | Clear;
type Claim = { staging: number };

type Step = 'put' | 'key' | 'output' | 'fallback' | 'clear' | 'again';
export interface Pending {
  call: Call;
  task: Task;
  step: Step;
}

export type HeldKey = 'Space' | 'Escape';

export class ScreenModel {
  /** What the console shows: the Program verse, the verse staged (null when nothing is), the switch. */
  readonly console = { program: null as string | null, staged: null as string | null, live: true };
  /** What the service holds: the verse on air and the output switch (null before any). */
  readonly service = { program: null as string | null, output: null as boolean | null };
  /** The requests the service holds, in the order they were sent. */
  pending: Pending[] = [];
  /** The keys held down, and whether their press ran a console command. */
  readonly held = new Map<HeldKey, boolean>();

  private order: Task[] = [];
  private switchPresses = 0;
  private staging = 0;
  private claim: Claim | null = null;

  press(p: Press): void {
    const c = this.console;
    switch (p.kind) {
      case 'stage':
        this.staging += 1;
        c.staged = p.reference;
        break;
      case 'discard':
        c.staged = null;
        break;
      case 'present':
        this.queue({ kind: 'put', reference: p.reference, seen: this.switchPresses, claim: null });
        break;
      case 'take':
        if (c.staged === null || this.claim?.staging === this.staging) break;
        this.claim = { staging: this.staging };
        this.queue({ kind: 'put', reference: c.staged, seen: this.switchPresses, claim: this.claim });
        break;
      case 'switch':
        this.switchPresses += 1;
        c.live = p.on;
        this.queue({ kind: 'switch', on: p.on, press: this.switchPresses });
        break;
      case 'clear': {
        c.program = null;
        c.live = false;
        this.claim = null;
        this.order = this.order.filter((t) => t.kind === 'clear' || t.started);
        const inFlight = this.order.find((t): t is Turn => t.kind !== 'clear');
        if (inFlight) inFlight.overtaken = true;
        const clear: Clear = { kind: 'clear', answered: false, again: !!inFlight };
        this.order.push(clear);
        this.send('clear', clear, 'clear');
        break;
      }
    }
    this.advance();
  }

  /** The service answers its `index`th held request. */
  answer(index: number, ok: boolean): void {
    const [{ call, task, step }] = this.pending.splice(index, 1);
    if (ok) this.apply(call);
    if (task.kind === 'clear') {
      if (step === 'clear') task.answered = true;
    } else if (step === 'put' || step === 'fallback') {
      if (task.kind === 'put') this.onAir(task, ok, task.reference, task.seen);
      else if (task.on) this.onAir(task, ok, call.slice('override '.length), task.press);
      this.finish(task);
    } else if (task.kind === 'switch') {
      if (task.overtaken || (ok && step === 'output')) this.finish(task);
      else if (ok) this.send(`output ${task.on ? 'on' : 'off'}`, task, 'output');
      else this.fallBack(task);
    }
    this.advance();
  }

  /** A key goes down (a press); true when it ran a console command. */
  keyDown(key: HeldKey): boolean {
    const ran = key === 'Escape' || this.console.staged !== null;
    this.held.set(key, ran);
    if (ran) this.press(key === 'Space' ? { kind: 'take' } : { kind: 'clear' });
    return ran;
  }

  /** A repeat of a key held down: does nothing; true when it is the console's. */
  keyRepeat(key: HeldKey): boolean {
    return this.held.get(key) === true;
  }

  keyUp(key: HeldKey): void {
    this.held.delete(key);
  }

  private queue(turn: Put | Switch): void {
    this.order.push({ ...turn, started: false, overtaken: false });
  }

  private send(call: Call, task: Task, step: Step): void {
    this.pending.push({ call, task, step });
  }

  /** Starts what is next in the order, once what is before it is done. */
  private advance(): void {
    for (;;) {
      const head = this.order[0];
      if (!head) return;
      if (head.kind === 'clear') {
        if (!head.answered) return;
        if (head.again) {
          head.again = false;
          this.send('clear', head, 'again');
        }
        if (this.pending.some((p) => p.task === head)) return;
        this.order.shift();
        continue;
      }
      if (head.started) return;
      head.started = true;
      if (head.kind === 'put') this.send(`override ${head.reference}`, head, 'put');
      else this.send('key', head, 'key');
      return;
    }
  }

  private apply(call: Call): void {
    if (call.startsWith('override ')) this.service.program = call.slice('override '.length);
    else if (call === 'clear') this.service.program = null;
    else if (call.startsWith('output ')) this.service.output = call === 'output on';
  }

  private onAir(task: Turn, ok: boolean, reference: string, seen: number): void {
    if (!ok || task.overtaken) return;
    const c = this.console;
    c.program = reference;
    if (this.switchPresses === seen) c.live = true;
    if (task.kind === 'put' && task.claim && c.staged === reference) c.staged = null;
  }

  /** The switch's request failed: off blanks through the clear, on puts the Program verse on air again. */
  private fallBack(task: Turn & Switch): void {
    if (!task.on) this.send('clear', task, 'fallback');
    else if (this.console.program !== null) this.send(`override ${this.console.program}`, task, 'fallback');
    else this.finish(task);
  }

  private finish(task: Turn): void {
    this.order = this.order.filter((t) => t !== task);
    if (task.kind === 'put' && task.claim && this.claim === task.claim) this.claim = null;
  }
}
