// The wave device on WebAudio: one block of 8-bit unsigned mono samples sounds at a time, at the
// rate the device was opened with, repeated as often as the engine asks.
//
// The engine learns how far a clip has come from the scripts' clock (position), never from the
// audio hardware, so a run goes on the same with or without sound. What is heard follows that
// clock: each clip is scheduled on the audio context's own clock, kLeadSeconds ahead, at the
// moment of the run it was played at; a clip that follows the one before within a tick (a "pwt"
// and the next "pcm") is joined to its end, without a gap. Whenever output stops (the page
// pauses or is hidden, the context is suspended or interrupted) the source is dropped, and when
// it goes on the clip that should be sounding starts again where the run has come to; one that
// has ended by then stays silent.
//
// Browsers may start sound only after a gesture on the page. Until then the device plays
// silently, and the clip still playing is picked up where it is once sound is allowed.
//
// A running audio context costs CPU even in silence (its rendering thread and the browser's audio
// service wake every few ms), so the context is suspended while none of the devices on it is
// wanted (setWanted: a run goes on, or a clip still sounds) and resumed when one is.

// The sample rates every browser's AudioBuffer takes; other rates are played from a buffer at
// the nearest of them with a matching playback rate.
const kLowestBufferRate = 8000;
const kHighestBufferRate = 96000;
// How far ahead of the context's clock a clip is scheduled: room for the next clip to be joined
// to the end of one that the run has just seen end (it polls once a tick).
const kLeadSeconds = 0.03;
// A clip the run plays within this of the end of the one before is joined to it ...
const kJoinMs = 15;
// ... and whose start on the context's clock is this near that clip's end.
const kJoinSeconds = 0.05;

// Per audio context: the devices on it, whether sound has been allowed on it (it has run), and
// whether it is suspended because none of them is wanted (not by the browser).
const contexts = new WeakMap();

function sharing(context) {
  let shared = contexts.get(context);
  if (shared === undefined) {
    shared = { waves: new Set(), allowed: false, resting: false };
    contexts.set(context, shared);
    context.addEventListener('statechange', () => {
      if (context.state === 'running') shared.allowed = true;
      settle(context);
    });
  }
  return shared;
}

// Suspends `context` once sound is allowed on it and none of its devices is wanted; resumes it
// when one is.
function settle(context) {
  const shared = sharing(context);
  const wanted = [...shared.waves].some((w) => w.wanted);
  if (!wanted && shared.allowed && context.state === 'running') {
    shared.resting = true;
    context.suspend().catch(() => {});
  } else if (wanted && shared.resting) {
    shared.resting = false;
    context.resume().catch(() => {});
  }
}

export class WaveOut {
  // `now()`: the scripts' clock in ms, which positions count on; `target()`: where that clock is
  // going (the real time less paused time), which what is heard follows; `makeContext()` gives
  // the audio context to play on (players on one page share one, each with a gain of its own).
  constructor(now, target = now, makeContext = () => new AudioContext()) {
    this.now = now;
    this.target = target;
    this.makeContext = makeContext;
    this.context = null;
    this.gain = null;
    this.volume = 1;
    this.muted = false;
    this.outputOn = true; // false while the page pauses the run
    this.wanted = false; // a run goes on or a clip sounds: the context must run
    this.isOpen = false;
    this.rate = 0;
    this.current = null; // { samples, times, rate, startMs }
    this.source = null; // { node, endsAt } of the current clip, while it is heard
    this.lastEnd = -Infinity; // the context time the last scheduled clip ends at
    this.endedAtMs = -Infinity; // the scripts' time the last clip that ran out ended at
    this.started = []; // the sources started, for the tests: { rate, length, times, offset, at, seconds }
    this.onAudible = null;
    this.onStateChange = null;
  }

  // Sound is heard: the context runs, or rests while nothing is wanted of it.
  get audible() {
    if (this.context === null) return false;
    return this.context.state === 'running' || (sharing(this.context).resting && sharing(this.context).allowed);
  }

  // What is played reaches the speakers now.
  get live() {
    return this.context !== null && this.context.state === 'running';
  }

  // Whether this device needs its context running (a run goes on, or a clip sounds).
  setWanted(on) {
    if (this.wanted === on) return;
    this.wanted = on;
    if (this.context !== null) settle(this.context);
  }

  // Makes the audio context (sound plays from the start where the browser allows it without a
  // gesture) and asks it to run.
  prepare() {
    if (this.context === null) {
      this.context = this.makeContext();
      this.gain = this.context.createGain();
      this.gain.connect(this.context.destination);
      this.applyVolume();
      sharing(this.context).waves.add(this);
      this.context.addEventListener('statechange', () => {
        if (this.live) {
          this.startSource();
          this.onAudible?.();
        } else {
          this.dropSource();
        }
        this.onStateChange?.();
      });
    }
    const shared = sharing(this.context);
    if (this.context.state === 'running') shared.allowed = true;
    if (this.context.state !== 'running' && !shared.resting) this.context.resume().catch(() => {});
    else settle(this.context);
  }

  // Called from a user gesture: sound may start from now on.
  unlock() {
    this.prepare();
    if (this.audible) this.onAudible?.();
  }

  setVolume(volume, muted) {
    this.volume = volume;
    this.muted = muted;
    this.applyVolume();
  }

  applyVolume() {
    if (this.gain !== null) this.gain.gain.value = this.muted ? 0 : this.volume;
  }

  // The page pauses (off) and goes on (on): what is heard stops and starts with the run.
  setOutput(on) {
    if (this.outputOn === on) return;
    this.outputOn = on;
    if (on) this.startSource();
    else this.dropSource();
  }

  open(rate) {
    this.stop();
    // The rate is the script's: nothing below one sample a second or past what a double of
    // samples can time.
    this.isOpen = rate >= 1 && rate <= 0x7fffffff;
    this.rate = this.isOpen ? rate : 0;
    return this.isOpen;
  }

  close() {
    this.stop();
    this.isOpen = false;
  }

  // The engine's stop (and the start of a new clip, and a change of rate): the clip ends at the
  // moment of the run the stop came at.
  stop() {
    // A clip the run has seen end is let finish as scheduled (the context's clock and the run's
    // need not tick alike); one still sounding ends now.
    const c = this.current;
    if (c !== null && !this.sounding()) {
      this.endedAtMs = c.startMs + this.totalMs(c);
      this.source = null;
    } else {
      this.dropSource(this.runMoment());
    }
    this.current = null;
  }

  totalMs(c) {
    return (c.samples.length * c.times * 1000) / c.rate;
  }

  // The context time of the scripts' present moment, as what is heard is scheduled.
  runMoment() {
    if (this.context === null) return 0;
    return this.context.currentTime + kLeadSeconds - Math.max(0, this.target() - this.now()) / 1000;
  }

  play(samples, times) {
    this.playFrom(samples, times, 0);
  }

  // A play that began `playedMs` ago on the scripts' clock (a run restored from a saved state):
  // what is heard starts that far in.
  playFrom(samples, times, playedMs) {
    this.stop();
    if (!this.isOpen || samples.length === 0 || times === 0) return;
    this.current = { samples, times, rate: this.rate, startMs: this.now() - playedMs };
    this.startSource();
  }

  // Bytes played since the last play, stop or open, counted on through the repeats; -1 when the
  // device is not open.
  position() {
    if (!this.isOpen) return -1;
    const c = this.current;
    if (c === null) return 0;
    const elapsedMs = Math.max(0, this.now() - c.startMs);
    return Math.min(Math.floor((elapsedMs * c.rate) / 1000), c.samples.length * c.times);
  }

  // Whether a clip is sounding (or would be, without sound allowed): played, not stopped and
  // not yet at its end.
  sounding() {
    const c = this.current;
    return this.isOpen && c !== null && this.position() < c.samples.length * c.times;
  }

  // The ms of the scripts' clock until the current clip ends (0 when none sounds).
  remainingMs() {
    const c = this.current;
    if (!this.sounding()) return 0;
    return c.startMs + this.totalMs(c) - this.now();
  }

  // What is heard of the current clip stops at context time `when` (at once by default).
  dropSource(when = 0) {
    if (this.source === null) return;
    const { node } = this.source;
    this.source = null;
    if (when < this.lastEnd) this.lastEnd = when;
    node.onended = () => node.disconnect();
    node.stop(when);
  }

  // Starts what should be heard of the current clip now, when sound is allowed and on.
  startSource() {
    const c = this.current;
    if (!this.live || !this.outputOn || c === null || this.source !== null) return;
    const clipSeconds = c.samples.length / c.rate;
    const totalSeconds = clipSeconds * c.times;
    const context = this.context;
    // Where the clip begins on the context's clock: the run's moment, kLeadSeconds ahead.
    const earliest = context.currentTime;
    let begins = earliest + kLeadSeconds - Math.max(0, this.target() - c.startMs) / 1000;
    // Played within a tick of the end of the clip before, as the run saw it: right after it.
    const sinceEnd = c.startMs - this.endedAtMs;
    if (sinceEnd >= 0 && sinceEnd < kJoinMs && Math.abs(begins - this.lastEnd) < kJoinSeconds) {
      begins = this.lastEnd;
    }
    const at = Math.max(earliest, begins);
    const elapsed = at - begins;
    if (elapsed >= totalSeconds) return;
    const bufferRate = Math.min(kHighestBufferRate, Math.max(kLowestBufferRate, c.rate));
    const buffer = context.createBuffer(1, c.samples.length, bufferRate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < c.samples.length; ++i) channel[i] = (c.samples[i] - 128) / 128;
    const node = context.createBufferSource();
    node.buffer = buffer;
    node.playbackRate.value = c.rate / bufferRate;
    node.loop = c.times > 1;
    node.connect(this.gain);
    const offset = (elapsed % clipSeconds) * node.playbackRate.value;
    const seconds = totalSeconds - elapsed;
    node.start(at, offset);
    node.stop(at + seconds);
    const source = { node, endsAt: at + seconds };
    node.onended = () => {
      node.disconnect();
      if (this.source === source) this.source = null;
    };
    this.source = source;
    this.lastEnd = source.endsAt;
    this.started.push({ rate: c.rate, bufferRate, length: c.samples.length, times: c.times, offset, at, seconds });
    if (this.started.length > 64) this.started.shift();
  }
}
