// The wave device on WebAudio: one block of 8-bit unsigned mono samples sounds at a time, at the
// rate the device was opened with, repeated as often as the engine asks.
//
// Browsers start sound only after a gesture on the page. Until then the device plays silently:
// the position still runs on the page's clock, so a script that waits for its sound goes on as
// it would with sound; when sound is allowed, a clip still playing is picked up where it is.

// The sample rates every browser's AudioBuffer takes; other rates are played from a buffer at
// the nearest of them with a matching playback rate.
const kLowestBufferRate = 8000;
const kHighestBufferRate = 96000;

export class WaveOut {
  // `now()` is the clock the engine reads, in milliseconds.
  constructor(now) {
    this.now = now;
    this.context = null;
    this.gain = null;
    this.isOpen = false;
    this.rate = 0;
    this.current = null; // { samples, times, rate, startMs }
    this.source = null;
    this.started = []; // the sources started, for the tests: { rate, length, times, offset }
    this.onAudible = null;
  }

  get audible() {
    return this.context !== null && this.context.state === 'running';
  }

  // Called from a user gesture: sound may start from now on.
  unlock() {
    if (this.context === null) {
      this.context = new AudioContext();
      this.gain = this.context.createGain();
      this.gain.connect(this.context.destination);
      this.context.addEventListener('statechange', () => {
        if (this.audible) {
          this.resumeCurrent();
          this.onAudible?.();
        }
      });
    }
    if (this.context.state !== 'running') this.context.resume().catch(() => {});
    else this.onAudible?.();
  }

  setVolume(volume) {
    if (this.gain !== null) this.gain.gain.value = volume;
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

  stop() {
    if (this.source !== null) {
      this.source.onended = null;
      try {
        this.source.stop();
      } catch {
        // never started
      }
      this.source.disconnect();
      this.source = null;
    }
    this.current = null;
  }

  play(samples, times) {
    this.stop();
    if (!this.isOpen || samples.length === 0 || times === 0) return;
    this.current = { samples, times, rate: this.rate, startMs: this.now() };
    this.startSource(0);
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

  resumeCurrent() {
    const c = this.current;
    if (c === null || this.source !== null) return;
    this.startSource(Math.max(0, this.now() - c.startMs) / 1000);
  }

  // Starts the current clip `elapsed` seconds into its run of repeats, when sound is allowed.
  startSource(elapsed) {
    const c = this.current;
    if (!this.audible || c === null) return;
    const clipSeconds = c.samples.length / c.rate;
    const totalSeconds = clipSeconds * c.times;
    if (elapsed >= totalSeconds) return;
    const bufferRate = Math.min(kHighestBufferRate, Math.max(kLowestBufferRate, c.rate));
    const buffer = this.context.createBuffer(1, c.samples.length, bufferRate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < c.samples.length; ++i) channel[i] = (c.samples[i] - 128) / 128;
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.playbackRate.value = c.rate / bufferRate;
    source.loop = c.times > 1;
    source.connect(this.gain);
    const offset = (elapsed % clipSeconds) * source.playbackRate.value;
    const at = this.context.currentTime;
    source.start(at, offset);
    if (c.times > 1) source.stop(at + (totalSeconds - elapsed));
    source.onended = () => {
      if (this.source === source) this.source = null;
    };
    this.source = source;
    this.started.push({ rate: c.rate, bufferRate, length: c.samples.length, times: c.times, offset });
    if (this.started.length > 64) this.started.shift();
  }
}
