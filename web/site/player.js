// The browser player: a page around the WebAssembly engine, as a person expects of the desktop
// player. One scenario at a time from a file picker, a drop anywhere on the page or ?file=URL
// (with &args= for the script's switches); Play and Stop; the options, kept in localStorage as
// the desktop keeps them in its INI file; keys onto the scripts' virtual-key table; sound through
// WebAudio; the loader's error boxes as modal dialogs.
//
// The page's own 10 ms timer drives the run (MultiTask: a script that never waits gets most of
// each period, then the page's event loop has its turn). window.rkoraTest runs the same engine on
// a virtual clock instead, for the tests.
import { WaveOut } from './audio.js';
import { Engine, Option, SliceEnd } from './engine.js';
import { build, version } from './version.js';

const kTickMs = 10;
const kRunShareMs = 8; // of each timer period, for a script that never waits
const kStorageKey = 'rkora.options'; // { stretch, skipFrame } as in the INI file's OPTIONS

const $ = (id) => document.getElementById(id);
const canvas = $('window');
const context = canvas.getContext('2d', { alpha: false });

// ---------------------------------------------------------------------------------------------
// Keys: KeyboardEvent.code onto the virtual-key codes the scripts test (platform/platform.h).

function virtualKey(code) {
  let m;
  if ((m = /^Key([A-Z])$/.exec(code))) return 0x41 + m[1].charCodeAt(0) - 65;
  if ((m = /^Digit([0-9])$/.exec(code))) return 0x30 + Number(m[1]);
  if ((m = /^Numpad([0-9])$/.exec(code))) return 0x60 + Number(m[1]);
  if ((m = /^F([0-9]{1,2})$/.exec(code)) && Number(m[1]) >= 1 && Number(m[1]) <= 12) {
    return 0x70 + Number(m[1]) - 1;
  }
  switch (code) {
    case 'Escape': return 0x1b;
    case 'Space': return 0x20;
    case 'Enter':
    case 'NumpadEnter': return 0x0d;
    case 'Tab': return 0x09;
    case 'Backspace': return 0x08;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------
// The clock: the page's, or in tests a virtual one that moves only when told.

const clock = {
  virtual: null, // the virtual time in ms, or null for the real clock
  now() {
    return this.virtual ?? Math.floor(performance.now());
  },
};

// ---------------------------------------------------------------------------------------------
// State

const state = {
  engine: null,
  wave: new WaveOut(() => clock.now()),
  name: '', // the loaded scenario's name, as the script sees it
  bytes: null, // its bytes, for a test run
  args: [], // the switches of &args=
  loaded: false,
  playing: false,
  options: { stretch: false, skipFrame: false, debug: false },
  boxes: [], // message boxes of the load still to show
  drawPending: false,
  repaintQueued: false,
  scale: 1,
  log: [], // what the page did, for the tests: { t, what }
  firstFrameMs: null,
  loadNotes: [], // what the last load repaired
};

function optionBits() {
  const o = state.options;
  return (o.stretch ? Option.stretch : 0) | (o.skipFrame ? Option.skipFrames : 0) |
    (o.debug ? Option.debug : 0);
}

function readStoredOptions() {
  try {
    const stored = JSON.parse(localStorage.getItem(kStorageKey) ?? '{}');
    state.options.stretch = stored.stretch === true;
    state.options.skipFrame = stored.skipFrame === true;
  } catch {
    // unreadable: the defaults
  }
}

function storeOptions() {
  const { stretch, skipFrame } = state.options;
  try {
    localStorage.setItem(kStorageKey, JSON.stringify({ stretch, skipFrame }));
  } catch {
    // storage full or not allowed: the options last for this visit
  }
}

// ---------------------------------------------------------------------------------------------
// The window: the surface on the canvas, at the largest whole scale that fits.

function layout() {
  const { width, height } = { width: canvas.width, height: canvas.height };
  const area = $('screen');
  const ratio = window.devicePixelRatio || 1;
  const fit = Math.floor(Math.min((area.clientWidth * ratio) / width, (area.clientHeight * ratio) / height));
  state.scale = Math.max(1, fit);
  canvas.style.width = `${(width * state.scale) / ratio}px`;
  canvas.style.height = `${(height * state.scale) / ratio}px`;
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
  // When the page first showed a scenario's frame (ms since the page began to load).
  if (state.firstFrameMs === null && state.playing) state.firstFrameMs = performance.now();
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
    state.log.push({ t: clock.now(), what: 'beep' });
    if (!state.wave.audible) return;
    // The simple beep: a short tone, as the system's would be.
    const ctx = state.wave.context;
    const tone = ctx.createOscillator();
    const gain = ctx.createGain();
    gain.gain.value = 0.15;
    tone.frequency.value = 880;
    tone.connect(gain).connect(ctx.destination);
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

// ---------------------------------------------------------------------------------------------
// Commands

function updateCommands() {
  $('play').disabled = !(state.loaded && !state.playing);
  // Stop also silences a sound that goes on after the run has ended.
  $('stop').disabled = !(state.playing || state.wave.sounding());
  $('stretch').checked = state.options.stretch;
  $('skip').checked = state.options.skipFrame;
  $('debug').checked = state.options.debug;
  const what = state.name === '' ? 'No scenario' : state.name;
  const doing = state.playing ? 'playing' : state.loaded ? 'stopped' : 'not loaded';
  $('status').textContent = state.name === '' ? 'Open a scenario, or drop one anywhere on the page.' : `${what}: ${doing}`;
}

function startRun() {
  if (state.playing || !state.loaded) return;
  state.engine.start();
  state.playing = true;
  state.log.push({ t: clock.now(), what: 'start' });
  updateCommands();
}

function endRun() {
  // Sound still playing goes on; only the script's own statements, ESC, Stop or a load stop it.
  state.playing = false;
  state.log.push({ t: clock.now(), what: `end ${state.engine.runEnd()}` });
  updateCommands();
}

function stop() {
  state.playing = false;
  state.engine.stopSound();
  updateCommands();
}

// Loads a scenario (bytes null: it could not be had) and plays it.
function openScenario(name, bytes) {
  state.playing = false;
  state.name = name;
  state.bytes = bytes;
  state.engine.setArguments([name, ...state.args]);
  state.loaded = state.engine.load(bytes);
  state.log.push({ t: clock.now(), what: state.loaded ? 'loaded' : 'load failed' });
  document.title = 'R-WinKORA';
  state.loadNotes = state.loaded ? state.engine.loadNotes() : [];
  showLoadNotice(state.loadNotes);
  if (state.loaded) startRun();
  updateCommands();
  showNextBox();
}

async function openFile(file) {
  let bytes = null;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    // unreadable: the loader says the file is not there
  }
  openScenario(file.name, bytes);
}

async function openUrl(url) {
  let bytes = null;
  const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop() || url);
  try {
    const response = await fetch(url);
    if (response.ok) bytes = new Uint8Array(await response.arrayBuffer());
  } catch {
    // unreachable: as a missing file
  }
  openScenario(name, bytes);
}

function setOption(name, on) {
  state.options[name] = on;
  state.engine.setOptions(optionBits());
  if (name !== 'debug') storeOptions(); // the debug view is not kept, as on the desktop
  updateCommands();
}

// ---------------------------------------------------------------------------------------------
// The run: one share of each 10 ms period.

function onTimer() {
  if (clock.virtual !== null) return;
  if (state.playing && state.engine.runFor(kRunShareMs) === SliceEnd.ended) endRun();
  // Stop stays on while a sound goes on after the run.
  if ($('stop').disabled === (state.playing || state.wave.sounding())) updateCommands();
}

// ---------------------------------------------------------------------------------------------
// Input

function anyDialogOpen() {
  return $('error-box').open || $('about-box').open;
}

function unlockSound() {
  state.wave.unlock();
}

function onKey(event, down) {
  unlockSound();
  if (anyDialogOpen()) return;
  const code = virtualKey(event.code);
  if (code < 0) return;
  // Every key a script may test goes to the script, never to the page (no button is pressed by
  // Space or Enter, Tab does not move the focus).
  event.preventDefault();
  if (event.repeat && down) return;
  state.engine.key(code, down);
  // ESC after the run silences the sound that goes on; during the run the script sees it.
  if (down && code === 0x1b && !state.playing) {
    state.engine.stopSound();
    updateCommands();
  }
}

function releaseKeys() {
  state.engine?.releaseKeys();
}

function wireInput() {
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  window.addEventListener('pointerdown', unlockSound);
  window.addEventListener('blur', releaseKeys);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) releaseKeys();
  });
  state.wave.onAudible = () => ($('sound-hint').hidden = true);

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
  $('stretch').addEventListener('change', (e) => setOption('stretch', e.target.checked));
  $('skip').addEventListener('change', (e) => setOption('skipFrame', e.target.checked));
  $('debug').addEventListener('change', (e) => setOption('debug', e.target.checked));
  for (const id of ['stretch', 'skip', 'debug']) {
    $(id).addEventListener('change', () => $(id).blur());
  }
  $('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('screen').requestFullscreen().catch(() => {});
  });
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

// ---------------------------------------------------------------------------------------------
// The tests' hook: the same engine on a virtual clock, run as `rks trace` runs it.

const testHook = {
  // Runs the loaded scenario again from its load, on a virtual clock from startMs, one slice of
  // `statements` per 10 ms tick, until it ends or the clock reaches atMs; the canvas then shows
  // the window as it is. keys: [[ms, virtualKey, down], ...]. Gives the ticks run and whether it
  // ended.
  runVirtual({ startMs = 1000, atMs, keys = [], seed = 1, statements = 200000000 }) {
    const e = state.engine;
    state.playing = false;
    clock.virtual = startMs;
    e.init(optionBits());
    e.seed(seed);
    e.setArguments([state.name, ...state.args]);
    if (!e.load(state.bytes)) return { loaded: false };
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
      scale: state.scale,
      width: canvas.width,
      height: canvas.height,
      audible: state.wave.audible,
      sounds: state.wave.started.slice(),
      log: state.log.slice(),
      options: { ...state.options },
      firstFrameMs: state.firstFrameMs,
      loadNotes: state.loadNotes.slice(),
    };
  },
};

// ---------------------------------------------------------------------------------------------
// Start-up

async function main() {
  $('about-version').textContent = `Version ${version}(Build ${build})`;
  readStoredOptions();
  state.engine = await Engine.create('rkora.wasm', host);
  state.engine.init(optionBits());
  // The random generator is seeded from the clock at start-up, as the desktop's is.
  state.engine.seed(Date.now() >>> 0);
  wireInput();
  window.rkoraTest = testHook;
  setInterval(onTimer, kTickMs);
  drawNow();
  layout();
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
