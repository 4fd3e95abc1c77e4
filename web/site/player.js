// The browser player: a page around the WebAssembly engine, as a person expects of the desktop
// player. One scenario at a time from a file picker, a drop anywhere on the page or ?file=URL
// (with &args= for the script's switches); Play, Stop, Pause and Advance one tick; the options,
// the volume and the page's own settings kept in localStorage as the desktop keeps them in its
// INI file; keys onto the scripts' virtual-key table, and on a touch screen a key bar and a tap
// on the picture for Space; sound through WebAudio; the loader's error boxes as modal dialogs.
//
// The page's own 10 ms timer drives the run while it plays (MultiTask: a script that never waits
// gets most of each period, then the page's event loop has its turn), on the scripts' clock of
// run_clock.js; no timer runs while nothing plays. window.rkoraTest runs the same engine on a
// virtual clock instead, for the tests.
import { WaveOut } from './audio.js';
import { Engine, Option, RunEnd, SliceEnd } from './engine.js';
import { keyName, scriptKeys, virtualKey, vk } from './keys.js';
import { kTickMs, RunClock, runInStep, Slice } from './run_clock.js';
import { build, version } from './version.js';

const kRunShareMs = 8; // of each timer period, for a script that never waits
// Of each timer period while the run catches up after a stall with "Skip behind frames" on: the
// frames in between are not shown, so the run may take longer turns to be back in step sooner.
const kCatchUpShareMs = 40;
const kStorageKey = 'rkora.options'; // { stretch, skipFrame } as in the INI file's OPTIONS
const kPageStorageKey = 'rkora.page'; // the page's own settings (below)
const kLargestFile = 256 * 1024 * 1024; // bytes: larger files are refused before they are read
const kReadChunk = 4 * 1024 * 1024; // a file is read into the engine in pieces of this size
// A new engine instance (and with it the memory back) once the module's memory has grown past
// this: its memory never shrinks.
const kFreshEngineBytes = 32 * 1024 * 1024;
const kShortestPress = 2 * kTickMs; // ms a tap holds its key: two ticks, so a script sees it

const $ = (id) => document.getElementById(id);
const canvas = $('window');
const context = canvas.getContext('2d', { alpha: false });
const coarsePointer = () => window.matchMedia('(pointer: coarse)').matches;

// ---------------------------------------------------------------------------------------------
// The clock: the scripts' clock of the run, or in tests a virtual one that moves only when told.

const runClock = new RunClock(() => performance.now());
const clock = {
  virtual: null, // the virtual time in ms, or null for the run's clock
  now() {
    if (this.virtual !== null) return this.virtual;
    // Between runs the scripts' clock is the real one (less paused time); during a run it moves
    // slice by slice.
    if (!state.playing) runClock.scripts = runClock.target();
    return Math.floor(runClock.scripts);
  },
  target() {
    return this.virtual ?? runClock.target();
  },
};

// ---------------------------------------------------------------------------------------------
// State

const state = {
  module: null, // the compiled engine
  engine: null,
  wave: new WaveOut(() => clock.now(), () => clock.target()),
  name: '', // the loaded scenario's name, as the script sees it
  source: null, // where it came from, to read it again for a test run: a Blob or a URL
  args: [], // the switches of &args=
  loaded: false,
  playing: false, // from the start of a run to its end (paused too)
  paused: false, // by Pause
  hiddenPause: false, // by the page being hidden
  options: { stretch: false, skipFrame: false, debug: false },
  page: { volume: 1, muted: false, background: false, tapSpace: null, showKeys: null, fit: false },
  boxes: [], // message boxes of the load still to show
  drawPending: false,
  repaintQueued: false,
  timer: 0, // the playback timer while it runs
  soundTimer: 0, // a timer to the end of a sound that goes on after the run
  scale: 1, // device pixels per window pixel
  keys: [], // the key bar's keys for the loaded script
  loads: 0, // loads begun, so that a slow read that was overtaken is dropped
  log: [], // what the page did, for the tests: { t, run, what }
  runStartedAt: 0, // the real time the run started at (ms)
  runStart: 0, // the scripts' time the run started at (ms)
  firstFrameMs: null,
  presentedAt: null, // the real time of the last presentation the canvas showed
  loadNotes: [], // what the last load repaired
  lastBehindMs: 0,
};

const running = () => state.playing && !state.paused && !state.hiddenPause;

function note(what) {
  state.log.push({ t: performance.now(), run: clock.now() - state.runStart, what });
  if (state.log.length > 200) state.log.shift();
}

function optionBits() {
  const o = state.options;
  return (o.stretch ? Option.stretch : 0) | (o.skipFrame ? Option.skipFrames : 0) |
    (o.debug ? Option.debug : 0);
}

function readStored(key) {
  try {
    const value = JSON.parse(localStorage.getItem(key) ?? '{}');
    return value !== null && typeof value === 'object' ? value : {};
  } catch {
    return {}; // unreadable: the defaults
  }
}

function store(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or not allowed: the settings last for this visit
  }
}

function readStoredSettings() {
  const stored = readStored(kStorageKey);
  state.options.stretch = stored.stretch === true;
  state.options.skipFrame = stored.skipFrame === true;
  const page = readStored(kPageStorageKey);
  const p = state.page;
  if (typeof page.volume === 'number' && page.volume >= 0 && page.volume <= 1) p.volume = page.volume;
  p.muted = page.muted === true;
  p.background = page.background === true;
  p.tapSpace = typeof page.tapSpace === 'boolean' ? page.tapSpace : null;
  p.showKeys = typeof page.showKeys === 'boolean' ? page.showKeys : null;
  p.fit = page.fit === true;
}

function storeSettings() {
  const { stretch, skipFrame } = state.options;
  store(kStorageKey, { stretch, skipFrame });
  store(kPageStorageKey, state.page);
}

// On by default on a touch screen, until the user says otherwise.
const tapSpace = () => state.page.tapSpace ?? coarsePointer();
const showKeys = () => state.page.showKeys ?? coarsePointer();

// ---------------------------------------------------------------------------------------------
// The window: the surface on the canvas. In portrait on a phone the picture takes the full width
// and in landscape the full height; elsewhere the largest whole number of device pixels per
// pixel that fits, or with Fit the whole space (sharp, pixel for pixel enlarged).

function isPhone() {
  return coarsePointer() && Math.min(window.innerWidth, window.innerHeight) < 600;
}

function layout() {
  const { width, height } = canvas;
  const area = $('screen');
  const spaceWidth = area.clientWidth;
  const spaceHeight = area.clientHeight;
  if (spaceWidth === 0 || spaceHeight === 0) return;
  const ratio = window.devicePixelRatio || 1;
  const fill = Math.min(spaceWidth / width, spaceHeight / height); // CSS px per pixel
  const whole = Math.floor(fill * ratio + 1e-9); // device px per pixel
  // Fit is offered where a whole scale would leave the picture under half the space.
  const wholeArea = (whole * width) * (whole * height);
  const fitUseful = whole < 1 || wholeArea < 0.5 * (spaceWidth * ratio) * (spaceHeight * ratio);
  $('fit-label').hidden = !fitUseful && !state.page.fit;
  const scaleToSpace = isPhone() || whole < 1 || (state.page.fit && fitUseful);
  const devicePixels = scaleToSpace ? fill * ratio : whole;
  state.scale = devicePixels;
  canvas.style.width = `${Math.floor(width * devicePixels) / ratio}px`;
  canvas.style.height = `${Math.floor(height * devicePixels) / ratio}px`;
}

function drawNow() {
  state.drawPending = false;
  const { width, height, rgba } = state.engine.surface();
  if (width === 0 || height === 0) return;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    layout();
  }
  context.putImageData(new ImageData(rgba, width, height), 0, 0);
  if (state.playing) {
    state.presentedAt = performance.now();
    // When the page first showed a scenario's frame (ms since the page began to load).
    if (state.firstFrameMs === null) state.firstFrameMs = state.presentedAt;
  }
}

function drawSoon() {
  if (state.drawPending) return;
  state.drawPending = true;
  requestAnimationFrame(() => {
    if (state.drawPending) drawNow();
  });
}

// ---------------------------------------------------------------------------------------------
// Message boxes: modal, one after the other, exactly the loader's texts and captions.

function showNextBox() {
  const box = $('error-box');
  if (box.open || state.boxes.length === 0) return;
  const { text, caption } = state.boxes.shift();
  $('error-caption').textContent = caption;
  $('error-text').textContent = text;
  box.showModal();
}

function showBox(text, caption = 'R-WinKORA') {
  state.boxes.push({ text, caption });
  showNextBox();
}

// ---------------------------------------------------------------------------------------------
// The load report: what the loader repaired in a damaged file that still plays, shown once in a
// notice over the window that does not stop the run, as the desktop shows it.

const kNoticeLines = 8;

function showLoadNotice(notes) {
  const notice = $('load-notice');
  if (notes.length === 0) {
    notice.hidden = true;
    return;
  }
  $('load-notice-title').textContent = `${state.name} loaded with repairs, and plays:`;
  const list = $('load-notice-lines');
  list.replaceChildren(...notes.slice(0, kNoticeLines).map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
  if (notes.length > kNoticeLines) {
    const more = document.createElement('li');
    more.textContent = `and ${notes.length - kNoticeLines} more`;
    list.append(more);
  }
  notice.hidden = false;
}

// ---------------------------------------------------------------------------------------------
// The engine's host services

const host = {
  now: () => clock.now(),
  beep() {
    note('beep');
    if (!state.wave.audible || !state.wave.outputOn) return;
    // The simple beep: a short tone, as the system's would be.
    const ctx = state.wave.context;
    const tone = ctx.createOscillator();
    const gain = ctx.createGain();
    gain.gain.value = 0.15;
    tone.frequency.value = 880;
    tone.connect(gain).connect(state.wave.gain);
    tone.start();
    tone.stop(ctx.currentTime + 0.12);
  },
  messageBox(text, caption) {
    state.boxes.push({ text, caption });
  },
  wave: state.wave,
  surfaceChanged(kind) {
    if (kind === 'repainted' || kind === 'resized') drawNow();
    else drawSoon();
  },
  repaintRequested() {
    // Carried out from the event loop, as a window's repaint would be; a test run has none.
    if (clock.virtual !== null || state.repaintQueued) return;
    state.repaintQueued = true;
    setTimeout(() => {
      state.repaintQueued = false;
      state.engine.repaintPending();
    }, 0);
  },
};

async function freshEngine() {
  state.engine = await Engine.create(state.module, host);
  state.engine.init(optionBits());
  // The random generator is seeded from the clock at start-up, as the desktop's is.
  state.engine.seed(Date.now() >>> 0);
}

// ---------------------------------------------------------------------------------------------
// Commands

function updateCommands() {
  const sounding = state.wave.sounding();
  $('play').disabled = !(state.loaded && !state.playing);
  // Stop also silences a sound that goes on after the run has ended.
  $('stop').disabled = !(state.playing || sounding);
  $('pause').disabled = !state.playing;
  $('pause').textContent = state.paused ? 'Continue' : 'Pause';
  $('step').disabled = !(state.playing && state.paused);
  $('screenshot').disabled = !state.loaded;
  $('stretch').checked = state.options.stretch;
  $('skip').checked = state.options.skipFrame;
  $('debug').checked = state.options.debug;
  $('background').checked = state.page.background;
  $('tap-space').checked = tapSpace();
  $('show-keys').checked = showKeys();
  $('fit').checked = state.page.fit;
  $('volume').value = String(Math.round(state.page.volume * 100));
  $('mute').checked = state.page.muted;
  const doing = state.paused ? 'paused' : state.playing ? 'playing' : state.loaded ? 'stopped' : 'not loaded';
  $('status').textContent = state.name === '' ? 'Open a scenario, or drop one anywhere on the page.' : `${state.name}: ${doing}`;
  updateTimers(sounding);
}

// The playback timer runs only while a run goes on; after the run, a sound that goes on has one
// timer to its end (for the Stop button). An idle or paused page has none.
function updateTimers(sounding) {
  if (running() && clock.virtual === null) {
    if (state.timer === 0) state.timer = setInterval(onTimer, kTickMs);
  } else if (state.timer !== 0) {
    clearInterval(state.timer);
    state.timer = 0;
  }
  clearTimeout(state.soundTimer);
  state.soundTimer = 0;
  if (!state.playing && sounding && clock.virtual === null) {
    state.soundTimer = setTimeout(updateCommands, Math.ceil(state.wave.remainingMs()) + 1);
  }
}

function startRun() {
  if (state.playing || !state.loaded) return;
  state.paused = false;
  state.hiddenPause = document.hidden && !state.page.background;
  runClock.restart();
  if (state.hiddenPause) runClock.pause();
  state.wave.setOutput(!state.hiddenPause);
  state.engine.start();
  state.playing = true;
  state.runStartedAt = performance.now();
  state.runStart = runClock.scripts;
  note('start');
  updateCommands();
}

function endRun() {
  // Sound still playing goes on; only the script's own statements, ESC, Stop or a load stop it.
  state.playing = false;
  state.paused = false;
  note(`end ${state.engine.runEnd()}`);
  updateCommands();
}

function stop() {
  state.playing = false;
  state.paused = false;
  runClock.resume();
  state.wave.setOutput(true);
  state.engine.stopSound();
  releaseAllKeys();
  updateCommands();
}

// Pause and Continue (by the user: `hidden` false) and the page's own pause while it is hidden.
function setPaused(paused, hidden = false) {
  if (!state.playing) return;
  if (hidden) state.hiddenPause = paused;
  else state.paused = paused;
  const held = state.paused || state.hiddenPause;
  if (held) runClock.pause();
  else runClock.resume();
  state.wave.setOutput(!held);
  note(held ? 'pause' : 'continue');
  updateCommands();
}

// While paused: the scripts' clock moves on by one tick, and the run goes on until it waits.
function advanceOneTick() {
  if (!state.playing || !state.paused) return;
  runClock.advance(kTickMs);
  runTurn(kRunShareMs);
  updateCommands();
}

function screenshot() {
  if (!state.loaded) return;
  const base = state.name.replace(/\.[^.]*$/, '') || 'rkora';
  const seconds = state.playing ? (clock.now() - state.runStart) / 1000 : 0;
  const name = `${base}-${seconds.toFixed(2).replace('.', 's')}.png`;
  canvas.toBlob((blob) => {
    if (blob === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }, 'image/png');
}

// ---------------------------------------------------------------------------------------------
// Loading

// A scenario's bytes are read into the engine's memory piece by piece, so that the page never
// holds a whole copy of its own and stays responsive while a large file comes in. `read(offset,
// length)` gives a piece; `size` is known before.
async function readIntoEngine(size, read, loadNumber) {
  const engine = state.engine;
  const at = engine.reserve(size === 0 ? 1 : size);
  if (at === 0) return { at: 0, failed: 'There is not enough memory to open this file.' };
  try {
    for (let offset = 0; offset < size; offset += kReadChunk) {
      const piece = await read(offset, Math.min(kReadChunk, size - offset));
      if (loadNumber !== state.loads || engine !== state.engine) throw new Error('overtaken');
      engine.place(at, offset, piece);
    }
  } catch (error) {
    if (engine === state.engine) engine.release(at);
    throw error;
  }
  return { at };
}

const tooLarge = (name, size) =>
  `${name} is ${Math.round(size / (1024 * 1024))} MiB: the player opens files of up to 256 MiB.`;

// Makes ready for a new file: the old run stops, and an engine whose memory has grown is
// replaced by a fresh one, which gives that memory back.
async function beforeLoad() {
  state.playing = false;
  state.paused = false;
  runClock.resume();
  state.wave.stop();
  releaseAllKeys();
  updateCommands();
  if (state.engine.memoryBytes() > kFreshEngineBytes) await freshEngine();
}

// Reads a scenario from a Blob (a File) or a URL into the engine and loads it; gives whether it
// loaded, or a message when the file was refused. `bytes` null: it could not be had.
async function loadFrom(source, name) {
  const loadNumber = ++state.loads;
  await beforeLoad();
  let size = 0;
  let read;
  if (source instanceof Blob) {
    size = source.size;
    read = async (offset, length) => new Uint8Array(await source.slice(offset, offset + length).arrayBuffer());
  } else {
    const response = await fetch(source);
    if (!response.ok) return { loaded: loadBytes(null, name) };
    const length = Number(response.headers.get('Content-Length') ?? NaN);
    if (length > kLargestFile) {
      response.body?.cancel();
      return { refused: tooLarge(name, length) };
    }
    let pieces = [];
    if (!Number.isFinite(length) || response.headers.get('Content-Encoding')) {
      // The size is not known before: the pieces as they come, then into the engine.
      let total = 0;
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        total += value.length;
        if (total > kLargestFile) {
          reader.cancel();
          return { refused: tooLarge(name, total) };
        }
        pieces.push(value);
      }
      size = total;
    } else {
      size = length;
      pieces = null;
    }
    const reader = pieces === null ? response.body.getReader() : null;
    let pending = new Uint8Array(0);
    // Pieces of the stream as the engine asks for them (in order).
    read = async (offset, want) => {
      const out = new Uint8Array(want);
      let filled = 0;
      while (filled < want) {
        if (pending.length === 0) {
          const next = reader !== null ? await reader.read() : { done: pieces.length === 0, value: pieces.shift() };
          if (next.done) throw new Error('the file ended early');
          pending = next.value;
        }
        const take = Math.min(pending.length, want - filled);
        out.set(pending.subarray(0, take), filled);
        pending = pending.subarray(take);
        filled += take;
      }
      return out;
    };
  }
  if (size > kLargestFile) return { refused: tooLarge(name, size) };
  if (loadNumber !== state.loads) return { overtaken: true };
  let placed;
  try {
    placed = await readIntoEngine(size, read, loadNumber);
  } catch {
    if (loadNumber !== state.loads) return { overtaken: true };
    return { loaded: loadBytes(null, name) }; // unreadable: the loader says the file is not there
  }
  if (placed.at === 0) return { refused: placed.failed };
  setArguments(name);
  return { loaded: state.engine.loadPlaced(placed.at, size) };
}

function setArguments(name) {
  state.engine.setArguments([name, ...state.args]);
}

function loadBytes(bytes, name) {
  setArguments(name);
  return state.engine.load(bytes);
}

async function openScenario(source, name) {
  let result;
  try {
    result = await loadFrom(source, name);
  } catch {
    result = { loaded: loadBytes(null, name) }; // unreachable: as a missing file
  }
  if (result.overtaken) return;
  state.name = name;
  state.source = source;
  document.title = 'R-WinKORA';
  if (result.refused) {
    state.loaded = false;
    note('load refused');
    showLoadNotice([]);
    updateCommands();
    showBox(result.refused);
    return;
  }
  state.loaded = result.loaded;
  note(state.loaded ? 'loaded' : 'load failed');
  state.loadNotes = state.loaded ? state.engine.loadNotes() : [];
  showLoadNotice(state.loadNotes);
  state.keys = state.loaded ? scriptKeys(state.engine.scriptText()) : [];
  buildKeyBar();
  if (state.loaded) startRun();
  updateCommands();
  showNextBox();
}

function openFile(file) {
  return openScenario(file, file.name);
}

function openUrl(url) {
  let name;
  try {
    const address = new URL(url, location.href);
    name = decodeURIComponent(address.pathname.split('/').pop() || url);
  } catch {
    showBox(`The parameter file= is not a valid address: ${url}`);
    return Promise.resolve();
  }
  return openScenario(url, name);
}

function setOption(name, on) {
  state.options[name] = on;
  state.engine.setOptions(optionBits());
  storeSettings(); // the debug view is not kept, as on the desktop
  updateCommands();
}

function setPageSetting(name, value) {
  state.page[name] = value;
  storeSettings();
  if (name === 'volume' || name === 'muted') state.wave.setVolume(state.page.volume, state.page.muted);
  if (name === 'showKeys') buildKeyBar();
  if (name === 'fit') layout();
  if (name === 'background') onVisibility();
  updateCommands();
}

// ---------------------------------------------------------------------------------------------
// The run: one share of each 10 ms period, in step with the real clock (run_clock.js).

function slice() {
  const end = state.engine.runHostSlice();
  if (end === SliceEnd.ended) return Slice.ended;
  if (end === SliceEnd.waiting) return Slice.waiting;
  return state.engine.runEnd() === RunEnd.limit ? Slice.limit : Slice.pass;
}

function runTurn(shareMs) {
  if (runInStep(slice, runClock, shareMs) === Slice.ended) endRun();
}

function onTimer() {
  if (clock.virtual !== null || !running()) return;
  // Behind after a stall: with Skip behind frames on, longer turns (only the last frame of
  // each is shown); off, every frame as the usual share allows.
  const behind = runClock.behind() > 3 * kTickMs;
  runTurn(behind && state.options.skipFrame ? kCatchUpShareMs : kRunShareMs);
  state.lastBehindMs = runClock.behind();
  // Stop stays on while a sound goes on after the run.
  if (!state.playing) updateCommands();
}

function onVisibility() {
  if (document.hidden) releaseAllKeys();
  const hide = document.hidden && !state.page.background;
  if (hide !== state.hiddenPause) setPaused(hide, true);
}

// ---------------------------------------------------------------------------------------------
// Input: keys reach the script only while a scenario is loaded and only without Ctrl, Alt or
// Meta; the browser keeps every other key. A key the script can test (and Space, Enter, Esc) is
// kept from the page, so that Space presses no button and Tab moves no focus.

function anyDialogOpen() {
  return $('error-box').open || $('about-box').open;
}

function unlockSound() {
  state.wave.unlock();
}

function onKey(event, down) {
  unlockSound();
  if (anyDialogOpen() || !state.loaded) return;
  if (down && (event.ctrlKey || event.altKey || event.metaKey)) return;
  const code = virtualKey(event.code);
  if (code < 0) return;
  if (state.keys.includes(code)) event.preventDefault();
  if (event.repeat && down) return;
  state.engine.key(code, down);
  // ESC after the run silences the sound that goes on; during the run the script sees it.
  if (down && code === vk.escape && !state.playing) {
    state.engine.stopSound();
    updateCommands();
  }
}

// Keys held by a finger (the key bar, a tap on the picture): each pointer holds one key while it
// stays down, and at least kShortestPress. Two fingers hold two keys.
const pressed = new Map(); // pointerId -> { code, at, button }

function holders(code) {
  let n = 0;
  for (const p of pressed.values()) if (p.code === code) ++n;
  return n;
}

function pressKey(pointerId, code, button = null) {
  unlockSound();
  if (!state.loaded || pressed.has(pointerId)) return;
  if (holders(code) === 0) state.engine.key(code, true);
  pressed.set(pointerId, { code, at: performance.now(), button });
  button?.classList.add('down');
}

function releaseKey(pointerId) {
  const p = pressed.get(pointerId);
  if (p === undefined) return;
  const left = kShortestPress - (performance.now() - p.at);
  const let_go = () => {
    if (pressed.get(pointerId) !== p) return;
    pressed.delete(pointerId);
    if (holders(p.code) === 0) state.engine.key(p.code, false);
    if (p.button !== null && ![...pressed.values()].some((q) => q.button === p.button)) p.button.classList.remove('down');
  };
  if (left > 0) setTimeout(let_go, left);
  else let_go();
}

function releaseAllKeys() {
  for (const p of pressed.values()) p.button?.classList.remove('down');
  pressed.clear();
  state.engine?.releaseKeys();
}

function buildKeyBar() {
  const bar = $('keybar');
  bar.hidden = !showKeys() || state.keys.length === 0;
  bar.replaceChildren(...state.keys.map((code) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = keyName(code);
    button.dataset.key = String(code);
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      button.setPointerCapture?.(e.pointerId);
      pressKey(e.pointerId, code, button);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(type, (e) => releaseKey(e.pointerId));
    }
    button.addEventListener('contextmenu', (e) => e.preventDefault());
    // Keyboard activation of a focused button (Enter or Space on it) is a tap of its key.
    button.addEventListener('click', (e) => {
      if (e.detail !== 0) return;
      pressKey('keyboard', code, button);
      releaseKey('keyboard');
    });
    return button;
  }));
  layout();
}

function wireInput() {
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  window.addEventListener('pointerdown', unlockSound);
  window.addEventListener('blur', releaseAllKeys);
  document.addEventListener('visibilitychange', onVisibility);
  state.wave.onAudible = () => ($('sound-hint').hidden = true);
  state.wave.onStateChange = () => ($('sound-hint').hidden = state.wave.audible);

  // A tap on the picture presses Space.
  const screen = $('screen');
  screen.addEventListener('pointerdown', (e) => {
    if (!tapSpace() || e.target.closest('button, aside')) return;
    screen.setPointerCapture?.(e.pointerId);
    pressKey(e.pointerId, vk.space);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    screen.addEventListener(type, (e) => releaseKey(e.pointerId));
  }

  // Buttons give the focus back at once, so that keys go on reaching the script.
  for (const button of document.querySelectorAll('#bar button')) {
    button.addEventListener('click', () => button.blur());
  }
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    $('file').value = '';
    if (file) openFile(file);
  });
  $('play').addEventListener('click', startRun);
  $('stop').addEventListener('click', stop);
  $('pause').addEventListener('click', () => setPaused(!state.paused));
  $('step').addEventListener('click', advanceOneTick);
  $('screenshot').addEventListener('click', screenshot);
  $('stretch').addEventListener('change', (e) => setOption('stretch', e.target.checked));
  $('skip').addEventListener('change', (e) => setOption('skipFrame', e.target.checked));
  $('debug').addEventListener('change', (e) => setOption('debug', e.target.checked));
  $('background').addEventListener('change', (e) => setPageSetting('background', e.target.checked));
  $('tap-space').addEventListener('change', (e) => setPageSetting('tapSpace', e.target.checked));
  $('show-keys').addEventListener('change', (e) => setPageSetting('showKeys', e.target.checked));
  $('fit').addEventListener('change', (e) => setPageSetting('fit', e.target.checked));
  $('mute').addEventListener('change', (e) => setPageSetting('muted', e.target.checked));
  $('volume').addEventListener('input', (e) => setPageSetting('volume', Number(e.target.value) / 100));
  for (const input of document.querySelectorAll('#bar input[type="checkbox"]')) {
    input.addEventListener('change', () => input.blur());
  }
  $('menu-button').addEventListener('click', () => {
    const open = $('bar').classList.toggle('menu-open');
    $('menu-button').setAttribute('aria-expanded', String(open));
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('exit-fullpage').addEventListener('click', () => setFullPage(false));
  $('about').addEventListener('click', () => $('about-box').showModal());
  $('load-notice-close').addEventListener('click', () => ($('load-notice').hidden = true));
  $('error-box').addEventListener('close', showNextBox);

  // A drop anywhere on the page plays the first file.
  let depth = 0;
  const cover = $('drop-cover');
  window.addEventListener('dragenter', (e) => {
    e.preventDefault();
    ++depth;
    cover.hidden = false;
  });
  window.addEventListener('dragleave', () => {
    if (--depth <= 0) {
      depth = 0;
      cover.hidden = true;
    }
  });
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    depth = 0;
    cover.hidden = true;
    unlockSound();
    const file = e.dataTransfer?.files?.[0];
    if (file) openFile(file);
  });

  new ResizeObserver(layout).observe($('screen'));
  window.addEventListener('resize', layout);
}

// Fullscreen where the browser has it; a full-page mode where it does not (Safari on iPhone).
function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (document.fullscreenEnabled) {
    $('stage').requestFullscreen().catch(() => setFullPage(true));
  } else {
    setFullPage(!document.body.classList.contains('fullpage'));
  }
}

function setFullPage(on) {
  document.body.classList.toggle('fullpage', on);
  $('exit-fullpage').hidden = !on;
  layout();
}

// ---------------------------------------------------------------------------------------------
// The tests' hook: the same engine on a virtual clock, run as `rks trace` runs it.

const testHook = {
  // Runs the loaded scenario again from its load, on a virtual clock from startMs, one slice of
  // `statements` per 10 ms tick, until it ends or the clock reaches atMs; the canvas then shows
  // the window as it is. keys: [[ms, virtualKey, down], ...]. Gives the ticks run and whether it
  // ended.
  async runVirtual({ startMs = 1000, atMs, keys = [], seed = 1, statements = 200000000 }) {
    state.playing = false;
    state.paused = false;
    clock.virtual = startMs;
    updateCommands();
    await beforeLoad();
    const e = state.engine;
    e.init(optionBits());
    e.seed(seed);
    const result = await loadFrom(state.source, state.name);
    if (!result.loaded) return { loaded: false };
    e.start();
    e.repaintPending();
    const events = [...keys].sort((a, b) => a[0] - b[0]);
    let next = 0;
    let ended = false;
    let k = 0;
    while (!ended && startMs + kTickMs * k < atMs) {
      ++k;
      clock.virtual = startMs + kTickMs * k;
      while (next < events.length && events[next][0] <= clock.virtual) {
        e.key(events[next][1], events[next][2]);
        ++next;
      }
      ended = e.runSlice(statements) === SliceEnd.ended;
    }
    drawNow();
    return { loaded: true, ticks: k, ended, end: e.runEnd() };
  },
  // Back to the page's own clock (the run is stopped; Play starts it again).
  realClock() {
    clock.virtual = null;
    updateCommands();
  },
  canvasPixels() {
    return Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data);
  },
  get state() {
    return {
      name: state.name,
      loaded: state.loaded,
      playing: state.playing,
      paused: state.paused,
      hiddenPause: state.hiddenPause,
      scale: state.scale,
      width: canvas.width,
      height: canvas.height,
      audible: state.wave.audible,
      sounds: state.wave.started.slice(),
      log: state.log.slice(),
      options: { ...state.options },
      page: { ...state.page },
      keys: state.keys.slice(),
      firstFrameMs: state.firstFrameMs,
      presentedAt: state.presentedAt,
      runStartedAt: state.runStartedAt,
      // The scripts' clock in the run, and how far it is behind the real one (ms).
      runMs: clock.now() - state.runStart,
      behindMs: runClock.behind(),
      timer: state.timer !== 0,
      memoryBytes: state.engine.memoryBytes(),
      loadNotes: state.loadNotes.slice(),
    };
  },
};

// ---------------------------------------------------------------------------------------------
// Start-up

async function main() {
  $('about-version').textContent = `Version ${version}(Build ${build})`;
  readStoredSettings();
  state.module = await Engine.compile('rkora.wasm');
  await freshEngine();
  state.wave.setVolume(state.page.volume, state.page.muted);
  state.wave.prepare();
  $('sound-hint').hidden = state.wave.audible;
  wireInput();
  window.rkoraTest = testHook;
  drawNow();
  layout();
  buildKeyBar();
  updateCommands();

  const params = new URLSearchParams(location.search);
  state.args = (params.get('args') ?? '').split(/\s+/).filter((a) => a !== '');
  // Without ?file= the page plays the demo it carries; ?file= with nothing after it, nothing.
  const file = params.get('file') ?? 'demo.rks';
  if (file !== '') await openUrl(file);
  document.body.dataset.ready = 'true';
}

main().catch((error) => {
  $('status').textContent = `The player could not start: ${error.message}`;
  console.error(error);
});
