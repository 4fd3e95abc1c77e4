// The time the scripts see on a page, and the loop that runs them in step with it.
//
// The scripts' clock follows the real clock with paused time left out. After a stall (a busy
// main thread, timers throttled in a background tab, a slow device) it does not jump: it moves on
// by one tick per slice, as the 10 ms timer would have moved it, until it is back in step. A
// "tc" met on the way then restarts the script's time base at the moment it was due, not at the
// late moment the page got round to it, so the run keeps its length instead of ending late for
// good. A slice that itself took longer than a tick moves the clock by what it took: on a device
// too slow for the script, frames come late and "Skip behind frames" leaves them out, as on the
// desktop.
//
// While the run stands at a wait whose end the engine knows (engine.quietMs), every slice before
// it would only wait again: the page leaves them out and sleeps (quietUntil), and the scripts'
// clock, as the page shows it between slices (current), follows the real clock meanwhile, as those
// slices would have moved it. The first slice after the quiet stretch sees the moment it ends.

export const kTickMs = 10;

export class RunClock {
  // `realNow()`: the page's clock in ms (performance.now).
  constructor(realNow) {
    this.realNow = realNow;
    this.excludedMs = 0; // paused time, left out of the scripts' time
    this.pausedAt = null; // the real time the pause began, or null
    this.scripts = 0; // the time the scripts see (held still while a slice runs)
    // The scripts' time before which the run can do nothing but wait, or null: it may change at
    // the next tick. Set after a slice, used up by the next one.
    this.quietUntil = null;
  }

  get paused() {
    return this.pausedAt !== null;
  }

  // Where the scripts' clock should be: the real time less the paused time.
  target() {
    return (this.pausedAt ?? this.realNow()) - this.excludedMs;
  }

  // The scripts' time between slices: the last slice's, or during a quiet stretch as far as the
  // real clock has gone in it.
  current() {
    if (this.quietUntil === null) return this.scripts;
    return Math.max(this.scripts, Math.min(this.target(), this.quietUntil));
  }

  // How far the scripts' clock is behind the real one, in ms.
  behind() {
    return this.target() - this.current();
  }

  // Whether the run needs no slice before the real clock has moved on: it is in step, or quiet
  // past where the clock stands.
  inStep() {
    const target = this.target();
    return this.scripts >= target || (this.quietUntil !== null && this.quietUntil > target);
  }

  // Something from outside the run (a key) may change what the next slice does: a quiet stretch
  // ends where the clock stands now.
  wake() {
    if (this.quietUntil !== null) this.quietUntil = Math.min(this.quietUntil, this.current());
  }

  // A run starts: in step, not paused.
  restart() {
    this.resume();
    this.quietUntil = null;
    this.scripts = this.target();
  }

  // The clock is held where the scripts are: what they had not yet caught up is left out too.
  pause() {
    if (this.pausedAt !== null) return;
    this.pausedAt = this.realNow();
    this.excludedMs += Math.max(0, this.target() - this.current());
  }

  resume() {
    if (this.pausedAt === null) return;
    this.excludedMs += this.realNow() - this.pausedAt;
    this.pausedAt = null;
  }

  // While paused: the target moves on by `ms` (one tick, for Advance one tick).
  advance(ms) {
    this.excludedMs -= ms;
  }

  // The scripts' time for the next slice, given what the previous one cost: a tick on, or the end
  // of a quiet stretch (the slices in it are left out).
  nextSliceTime(lastSliceMs) {
    let next = this.scripts + Math.max(kTickMs, lastSliceMs);
    if (this.quietUntil !== null) next = Math.max(next, this.quietUntil);
    this.quietUntil = null;
    this.scripts = Math.min(this.target(), next);
    return this.scripts;
  }
}

// How a slice ended, as runInStep needs to know it: at a wait not yet due, at the end of a pass
// of a conditional loop (one pass per tick), out of statements (more of the same tick), or the
// run's end.
export const Slice = Object.freeze({ waiting: 'waiting', pass: 'pass', limit: 'limit', ended: 'ended' });

// Runs slices (`slice()` gives a Slice, and may set the clock's quietUntil after a wait) until
// the run waits in step with the real clock, ends, or `budgetMs` of real time have gone. Gives the
// last slice's end.
export function runInStep(slice, clock, budgetMs) {
  const start = clock.realNow();
  let lastSliceMs = 0;
  for (;;) {
    clock.nextSliceTime(lastSliceMs);
    const before = clock.realNow();
    const end = slice();
    const after = clock.realNow();
    lastSliceMs = after - before;
    if (end === Slice.ended) return end;
    if (clock.inStep() && (end === Slice.waiting || end === Slice.pass)) return end;
    if (after - start >= budgetMs) return end;
  }
}
