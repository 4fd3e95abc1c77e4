// The WebAssembly engine (rkora.wasm) and the host services it imports: the clock, the beep, the
// loader's message boxes, the wave device and the window surface's notices. The page (player.js)
// and the tests talk to the engine only through this class.
import { wasiImports } from './wasi.js';

// What a slice of the run ended with (driver/run_driver.h).
export const SliceEnd = Object.freeze({ waiting: 0, more: 1, ended: 2 });
// Why a run ended or a slice stopped (player/player.h, RunEnd); limit: out of statements.
export const RunEnd = Object.freeze({ none: 0, limit: 5 });
// Option bits the engine knows.
export const Option = Object.freeze({ stretch: 1, skipFrames: 2, debug: 4 });

const decoder = new TextDecoder('latin1');
// The clips' bytes a step of a load copies: a few milliseconds of it.
const kFillBytes = 16 * 1024 * 1024;
// The next task of the event loop (scheduler.yield where the browser has it, which is not held
// back as a chain of timeouts is).
export const nextTask = () => globalThis.scheduler?.yield?.() ?? new Promise((done) => setTimeout(done, 0));

export class Engine {
  // The compiled module, once per page; instances of it are made with create().
  static async compile(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return WebAssembly.compileStreaming(response);
  }

  // A new instance of `module` with its own memory. A module's memory only ever grows: the page
  // makes a new instance to give the memory of a large file back.
  //
  // `host` supplies: now() -> ms, beep(), messageBox(text, caption), surfaceChanged(kind)
  // with kind 'updated' | 'repainted' | 'resized', repaintRequested(), and `wave`, an object with
  // open(rate) -> bool, close(), stop(), play(samples, times), position() -> bytes or -1.
  static async create(module, host) {
    const engine = new Engine(host);
    const imports = {
      wasi_snapshot_preview1: wasiImports(
        () => engine.memory,
        (fd, bytes) => (fd === 2 ? console.warn : console.log)(decoder.decode(bytes)),
      ),
      rkora: engine.imports(),
    };
    const instance = await WebAssembly.instantiate(module, imports);
    engine.exports = instance.exports;
    engine.memory = instance.exports.memory;
    engine.exports._initialize();
    return engine;
  }

  constructor(host) {
    this.host = host;
    this.exports = null;
    this.memory = null;
    this.image = null; // the last surfaceImage()
  }

  bytes(at, length) {
    return new Uint8Array(this.memory.buffer, at, length);
  }

  text(at, length) {
    return decoder.decode(this.bytes(at, length));
  }

  imports() {
    const host = this.host;
    return {
      clock_ms: () => host.now() >>> 0,
      beep: () => host.beep(),
      message_box: (text, textLength, caption, captionLength) =>
        host.messageBox(this.text(text, textLength), this.text(caption, captionLength)),
      wave_open: (rate) => (host.wave.open(rate) ? 1 : 0),
      wave_close: () => host.wave.close(),
      wave_stop: () => host.wave.stop(),
      // The samples are copied: the engine may free or reuse them after the next call.
      wave_play: (samples, length, times) => host.wave.play(this.bytes(samples, length).slice(), times),
      wave_play_from: (samples, length, times, playedMs) =>
        host.wave.playFrom(this.bytes(samples, length).slice(), times, playedMs),
      wave_position: () => host.wave.position(),
      surface_updated: () => host.surfaceChanged('updated'),
      surface_repainted: () => host.surfaceChanged('repainted'),
      surface_resized: () => host.surfaceChanged('resized'),
      repaint_requested: () => host.repaintRequested(),
    };
  }

  // Copies `data` (bytes, or a string as UTF-8) into the module for one call.
  withBytes(data, call) {
    const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
    const at = this.exports.rk_alloc(bytes.length);
    this.bytes(at, bytes.length).set(bytes);
    try {
      return call(at, bytes.length);
    } finally {
      this.exports.rk_free(at);
    }
  }

  init(options) {
    this.exports.rk_init(options);
  }
  seed(state) {
    this.exports.rk_seed(state >>> 0);
  }
  // The command line the script sees: the file's name, then its switches.
  setArguments(args) {
    this.exports.rk_clear_arguments();
    for (const arg of args) this.withBytes(arg, (at, length) => this.exports.rk_add_argument(at, length));
  }
  // Loads from bytes (null: the file could not be read); true on success.
  load(bytes) {
    return this.withBytes(bytes ?? new Uint8Array(0), (at, length) =>
      this.exports.rk_load(at, length, bytes ? 1 : 0) !== 0);
  }
  // Room for a file of `size` bytes in the module's memory, filled with place() in order and
  // loaded with loadPlaced(), so that the page never holds a copy of a whole file itself, and
  // each piece is hashed as it is placed. 0 when there is no room.
  reserve(size) {
    const at = this.exports.rk_alloc(size);
    if (at !== 0) this.exports.rk_hash_reset();
    return at >>> 0;
  }
  place(at, offset, bytes) {
    this.bytes(at + offset, bytes.length).set(bytes);
    this.exports.rk_hash_piece(at + offset, bytes.length);
  }
  // Loads the `size` bytes at `at` and frees them; true on success. The clips' samples are
  // copied in steps of about kFillBytes, each in a task of its own, so that a large file never
  // holds the page for long. (A load that overtakes this one meanwhile leaves the engine nothing
  // more to fill from these bytes.)
  async loadPlaced(at, size) {
    try {
      const loaded = this.exports.rk_load_hashed(at, size) !== 0;
      while (this.exports.rk_fill_clips(kFillBytes) === 0) await nextTask();
      return loaded;
    } finally {
      this.exports.rk_free(at);
    }
  }
  release(at) {
    this.exports.rk_free(at);
  }
  // The size of the module's memory in bytes.
  memoryBytes() {
    return this.memory.buffer.byteLength;
  }
  start() {
    this.exports.rk_start();
  }
  runFor(shareMs) {
    return this.exports.rk_run_for(shareMs);
  }
  // One slice as a responsive host runs it (SliceEnd).
  runHostSlice() {
    return this.exports.rk_run_host_slice();
  }
  // After a slice that ended waiting: the ms of the scripts' clock, from its reading now, in
  // which every slice would only wait again (the page may sleep that long unless a key changes);
  // -1 when the next tick's slice may do more.
  quietMs() {
    return this.exports.rk_quiet_ms();
  }
  runSlice(statements) {
    return this.exports.rk_run_slice(BigInt(statements));
  }
  runEnd() {
    return this.exports.rk_run_end();
  }
  stopSound() {
    this.exports.rk_stop_sound();
  }
  key(virtualKey, down) {
    this.exports.rk_key(virtualKey, down ? 1 : 0);
  }
  releaseKeys() {
    this.exports.rk_release_keys();
  }
  setOptions(options) {
    this.exports.rk_set_options(options);
  }
  // What the last load repaired, one line a note (empty for a file that loaded whole).
  loadNotes() {
    const notes = [];
    const count = this.exports.rk_load_notes();
    for (let i = 0; i < count; ++i) {
      const at = this.exports.rk_load_note(i);
      notes.push(this.text(at, this.exports.rk_text_length()));
    }
    return notes;
  }
  // The loaded script's text ('' when none is loaded).
  scriptText() {
    const at = this.exports.rk_script_text();
    return this.text(at, this.exports.rk_text_length());
  }
  repaintPending() {
    this.exports.rk_repaint_pending();
  }
  // The bytes the last call handed out, copied.
  takeBytes(at) {
    return this.bytes(at, this.exports.rk_bytes_length()).slice();
  }
  // The background run draws nothing.
  setDrawSurface(on) {
    this.exports.rk_set_draw_surface(on ? 1 : 0);
  }
  // The loaded file's SHA-256, in lower-case hex.
  scenarioSha256() {
    return Array.from(this.bytes(this.exports.rk_scenario_sha256(), 32), (b) => b.toString(16).padStart(2, '0')).join('');
  }
  // The run as a saved state (bytes).
  takeSnapshot() {
    return this.takeBytes(this.exports.rk_take_snapshot());
  }
  // Puts a saved state back, on the path of `recording` (bytes) when given: { runMs } or
  // { error }.
  restoreSnapshot(snapshot, recording = null) {
    const path = recording ?? new Uint8Array(0);
    const runMs = this.withBytes(snapshot, (at, length) =>
      this.withBytes(path, (pathAt, pathLength) => this.exports.rk_restore_snapshot(at, length, pathAt, pathLength)));
    return runMs < 0 ? { error: this.message() } : { runMs };
  }
  // The run's recording as a .rkrec file's bytes, naming `version` as the program that made it.
  recording(version) {
    return this.withBytes(version, (at, length) => this.takeBytes(this.exports.rk_recording(at, length)));
  }
  // Starts a replay of a recording (bytes): null, or why it was refused.
  startReplay(recording) {
    return this.withBytes(recording, (at, length) => this.exports.rk_start_replay(at, length)) ? null : this.message();
  }
  // The run time of the next recorded call, or -1 when the recording is over.
  replayNextMs() {
    return this.exports.rk_replay_next_ms();
  }
  // The next recorded call (SliceEnd), or -1 when the recording is over.
  replayCall() {
    return this.exports.rk_replay_call();
  }
  // Where the replay parted from its recording ("tick N (run time M ms): ..."), or null.
  replayMismatch() {
    return this.exports.rk_replay_mismatch() ? this.message() : null;
  }
  // The message the last call left for the user.
  message() {
    return this.text(this.exports.rk_text(), this.exports.rk_text_length());
  }
  // The window's content as an ImageData over the module's memory (no copy), good until the next
  // call into the engine. The same object comes back while the surface keeps its place and size,
  // so that showing a frame allocates nothing.
  surfaceImage() {
    const width = this.exports.rk_surface_width();
    const height = this.exports.rk_surface_height();
    if (width === 0 || height === 0) return null;
    const at = this.exports.rk_surface_rgba();
    const image = this.image;
    if (image?.width === width && image.height === height && image.data.byteOffset === at &&
        image.data.buffer === this.memory.buffer) {
      return image;
    }
    this.image = new ImageData(new Uint8ClampedArray(this.memory.buffer, at, width * height * 4), width, height);
    return this.image;
  }
}
