// The run's timeline, for the position bar: a second engine plays the scenario in the background
// on a virtual clock, as `rks render` plays it (start at 1000 ms, one call of up to 200 million
// statements per 10 ms tick, seed 1), with the keys the user pressed at their run times. It
// finds where the run ends (at most kLongestMs on) and keeps a saved state every second as a
// seek point; past kKeptBytes of them every other one is let go, and from then on one every two
// seconds (four, eight, ...). It runs in slices while the page is idle, off the player's path.
//
// A seek restores the nearest seek point at or before the target into the player's engine, on
// this run's path (its recording up to the point), and runs forward on the same virtual clock:
// the window then shows what `rks render FILE --max-ms MS` shows last, and the player's
// recording replays from the start.
import { WaveOut } from './audio.js';
import { Engine, RunEnd, SliceEnd } from './engine.js';
import { readIntoEngine } from './scenario_source.js';

export const kStartMs = 1000;
export const kTickMs = 10;
export const kStatements = 200000000;
// A tick's call runs as host slices (a few ms each), all at the tick's clock, so that a costly
// tick never holds the page: where a slice ends does not change the run. A tick that has not
// finished after this many of them is out of statements, as the headless run's call would be.
const kSlicesPerTick = kStatements / 20000;
const kLongestMs = 10 * 60 * 1000;
const kPointMs = 1000;
const kKeptBytes = 64 * 1024 * 1024;
const kSliceMs = 6; // of each idle period
const idle = (work) =>
  (globalThis.requestIdleCallback ?? ((f) => setTimeout(() => f({ timeRemaining: () => kSliceMs }), 20)))(work, { timeout: 200 });

// Runs the call of one tick on `engine` as host slices; gives 'waiting' (the tick is done),
// 'ended', or 'limit' (out of statements: a run that never waits, which has no timeline).
export function runTick(engine) {
  for (let n = 0; n < kSlicesPerTick; ++n) {
    const end = engine.runHostSlice();
    if (end === SliceEnd.ended) return 'ended';
    if (end === SliceEnd.waiting || engine.runEnd() !== RunEnd.limit) return 'waiting';
  }
  return 'limit';
}

// The tick whose call `rks render --max-ms ms` runs last: the first at or after ms.
export const tickAt = (ms) => Math.max(1, Math.ceil(ms / kTickMs));

export class Timeline {
  constructor() {
    this.engine = null;
    this.run = 0; // which background run is current; an older one stops at its next slice
    this.onChange = null; // the run has come further, or its end is known
    this.clear();
  }

  clear() {
    ++this.run;
    this.engine = null;
    this.points = []; // { tick, bytes }, by tick
    this.keptBytes = 0;
    this.spacing = 1; // seconds between kept points
    this.keys = []; // [runMs, virtualKey, down], by time: the path's keys
    this.tick = 0; // the background run's last tick
    this.slices = 0; // host slices of that tick's call so far, while it goes on
    this.ended = false;
    this.limited = false; // the run never waits: nothing to seek in
    this.lastPresentedMs = 0;
  }

  // The run's end as far as it is known: where it ended, else a second past its last picture
  // (a run that waits for keys draws nothing more), within the cap.
  get endMs() {
    if (this.ended) return this.tick * kTickMs;
    return Math.min(kLongestMs, this.lastPresentedMs + kPointMs);
  }

  get reachedMs() {
    return this.tick * kTickMs;
  }

  // Begins the background run of the scenario that `opened` reads (openSource), with the
  // player's command line and options, on an engine of its own made from `module`: read into it
  // piece by piece and loaded in steps, as the player loads it, so that a large file holds the
  // page no longer here.
  async begin(module, opened, args, options) {
    this.clear();
    const run = this.run;
    const timeline = this;
    const clock = { ms: kStartMs };
    const host = {
      now: () => clock.ms,
      beep() {},
      messageBox() {},
      wave: new WaveOut(() => clock.ms),
      surfaceChanged() {
        timeline.lastPresentedMs = timeline.tick * kTickMs;
      },
      repaintRequested() {},
    };
    const engine = await Engine.create(module, host);
    if (run !== this.run) return;
    engine.init(options);
    engine.seed(1);
    const placed = await readIntoEngine(engine, opened.size, opened.read, () => run === this.run, () => true);
    if (placed.at === 0) return;
    engine.setArguments(args);
    if (!(await engine.loadPlaced(placed.at, opened.size)) || run !== this.run) return;
    engine.setDrawSurface(false);
    engine.start();
    engine.repaintPending();
    this.engine = engine;
    this.clock = clock;
    this.keep(0);
    this.resume(run);
  }

  // The path's keys change from `runMs` on (the user pressed one): the later ones are dropped,
  // and so are the seek points after it; the background run goes on from the last one before.
  keyEvent(runMs, code, down) {
    this.rewrite(runMs, [runMs, code, down]);
  }

  // A new run from the start: the path has no keys.
  dropKeys() {
    if (this.keys.length > 0) this.rewrite(-1, null);
  }

  rewrite(runMs, event) {
    this.keys = this.keys.filter((k) => k[0] <= runMs);
    if (event !== null) this.keys.push(event);
    if (this.engine === null) return;
    // A key at runMs reaches the call of the first tick at or after it.
    const keepTo = Math.max(0, tickAt(runMs) - 1);
    if (this.tick <= keepTo) return;
    while (this.points.length > 1 && this.points[this.points.length - 1].tick > keepTo) {
      this.keptBytes -= this.points.pop().bytes.length;
    }
    const point = this.points[0] === undefined ? null : this.points[this.points.length - 1];
    if (point === null || this.engine.restoreSnapshot(point.bytes).error) return;
    this.tick = point.tick;
    this.slices = 0;
    this.clock.ms = kStartMs + kTickMs * this.tick;
    this.heldKeys(this.engine, this.tick);
    this.ended = false;
    this.lastPresentedMs = Math.min(this.lastPresentedMs, this.tick * kTickMs);
    this.resume(++this.run);
  }

  // Sets `engine`'s keys as the path holds them after the call of `tick`.
  heldKeys(engine, tick) {
    engine.releaseKeys();
    for (const [ms, code, down] of this.keys) if (ms <= tick * kTickMs) engine.key(code, down);
  }

  // The keys that change before the call of `tick`, onto `engine`.
  keysBefore(engine, tick) {
    for (const [ms, code, down] of this.keys) {
      if (ms > (tick - 1) * kTickMs && ms <= tick * kTickMs) engine.key(code, down);
    }
  }

  resume(run) {
    const work = (deadline) => {
      if (run !== this.run || this.engine === null) return;
      const until = performance.now() + Math.min(kSliceMs, Math.max(1, deadline.timeRemaining()));
      while (!this.ended && this.tick * kTickMs < kLongestMs && performance.now() < until) {
        this.step();
      }
      this.onChange?.();
      if (!this.ended && this.tick * kTickMs < kLongestMs) idle(work);
    };
    idle(work);
  }

  // One host slice of the background run (a tick's call may take many).
  step() {
    if (this.slices === 0) {
      ++this.tick;
      this.clock.ms = kStartMs + kTickMs * this.tick;
      this.keysBefore(this.engine, this.tick);
    }
    const end = this.engine.runHostSlice();
    if (end === SliceEnd.ended) {
      this.ended = true;
    } else if (end === SliceEnd.waiting || this.engine.runEnd() !== RunEnd.limit) {
      this.slices = 0;
      if ((this.tick * kTickMs) % (kPointMs * this.spacing) === 0) this.keep(this.tick);
    } else if (++this.slices >= kSlicesPerTick) {
      this.ended = true;
      this.limited = true;
    }
  }

  keep(tick) {
    const bytes = this.engine.takeSnapshot();
    this.points.push({ tick, bytes });
    this.keptBytes += bytes.length;
    if (this.keptBytes <= kKeptBytes) return;
    // Thinning: every other point goes, and the points come half as often.
    this.spacing *= 2;
    const every = (kPointMs / kTickMs) * this.spacing;
    this.points = this.points.filter((p) => p.tick % every === 0 || p.tick === 0);
    this.keptBytes = this.points.reduce((sum, p) => sum + p.bytes.length, 0);
  }

  // The seek point for the call of `tick`: the last kept one before it. A restored run shows
  // its frame buffer, which need not be what the window showed (a picture drawn and not yet
  // presented); the calls run forward from there present what the run presented.
  pointFor(tick) {
    let best = this.points[0] ?? null;
    for (const p of this.points) if (p.tick < tick) best = p;
    return best;
  }

  // The background run's recording, the path a seek restores onto.
  recording() {
    return this.engine?.recording('') ?? null;
  }
}
