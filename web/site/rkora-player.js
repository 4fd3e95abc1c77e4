// <rkora-player>: the browser player as an element any page can hold, with one module script and
// no script of its own:
//
//   <script type="module" src="https://host/rkora/rkora-player.js"></script>
//   <rkora-player src="scenario.rks" args="/d -t30" controls></rkora-player>
//
// Each element has its own engine (one compiled module per page, an instance per player) and its
// own sound (one audio context per page, a gain per player); only the focused one takes keys
// (and, with `page-keys`, the page's only player takes them whenever nothing else has the focus).
// Its files load relative to this module's own address, so it works from any origin or folder.
//
// Attributes (a change takes effect at once): src, args (the script's switches), autoplay
// ("off" or "false" to load without playing), controls (Play, Stop, Pause, volume, fullscreen),
// stretch, skip-frames, debug, scale ("whole" or "fit"), muted, volume (0 to 1), keys (the key
// bar: "on", "off", absent for touch screens only), tap-space (likewise: a tap on the picture
// presses Space), background (keeps playing while the page is hidden), fill (takes the height it
// is given, rather than the picture's proportions), page-keys, seekbar (the position bar without
// the other controls), fullpage (covers the viewport: what Fullscreen does where the browser has no
// fullscreen for elements).
// Methods: play(), pause(), stop(), step(), load(url | ArrayBuffer | Blob, name?), screenshot()
// giving a PNG Blob, seek(ms), recording() giving the run's .rkrec as a Blob, replay(recording,
// scenario?, name?) playing a recording back (on the scenario given, loaded first), saveState()
// giving { bytes, time, sha256 } and restoreState(bytes | Blob). Properties: playing, paused,
// loaded, time (ms of run time), duration (the run's length as far as it is known), loadReport,
// name, sourceUrl, scenarioSha256, recorderName (the program a recording names). Events: ready
// (engine and first scenario loaded), load (detail: the load report), error (detail: { boxes:
// [{ text, caption }], report }), play, pause, ended (detail: { reason }), seeked (detail:
// { time }), replayend (detail: { mismatch }: null, or where the run parted from the
// recording), and statechange for a page's own controls.
//
// While it plays, one timer of the page's (every 10 ms) runs each playing player for a share
// of the period (MultiTask: a script that never waits gets most of its share, then the page's
// event loop has its turn), on the scripts' clock of run_clock.js. While every playing player
// stands at a wait whose end the engine knows, the page sleeps instead, with one timeout to the
// earliest of those ends (a key, Continue or a seek wakes it); no timer runs while nothing plays.
// The `testHook` runs the same engine on a virtual clock, as `rks trace` runs it.
import { WaveOut } from './audio.js';
import { Engine, Option, RunEnd, SliceEnd } from './engine.js';
import { keyName, scriptKeys, virtualKey, vk } from './keys.js';
import { kTickMs, RunClock, runInStep, Slice } from './run_clock.js';
import { runTick, tickAt, Timeline } from './run_timeline.js';
import { openSource, readIntoEngine } from './scenario_source.js';

const kRunShareMs = 8; // of each timer period, shared by the players that play
// Of each timer period while a run catches up after a stall with "Skip behind frames" on: the
// frames in between are not shown, so the run may take longer turns to be back in step sooner.
const kCatchUpShareMs = 40;
// A new engine instance (and with it the memory back) once the module's memory has grown past
// this: its memory never shrinks.
const kFreshEngineBytes = 32 * 1024 * 1024;
// A tap holds its key for two ticks of the run's clock (from the first slice that saw it down to
// one at least this much later), so a script that looks once a tick sees it.
const kShortestPressMs = 2 * kTickMs;
const kNoticeLines = 8;
// The names of RunEnd (player/player.h), as `rks trace` names the end of a run.
const kEndNames = ['none', 'end', 'mark', 'esc', 'error', 'limit', 'break'];

const coarsePointer = () => window.matchMedia('(pointer: coarse)').matches;
const isPhone = () => coarsePointer() && Math.min(window.innerWidth, window.innerHeight) < 600;

// What every player on the page shares: the compiled engine, the audio context, the timer.
let compiledEngine = null;
const engineModule = () => (compiledEngine ??= Engine.compile(new URL('rkora.wasm', import.meta.url)));
let audioContext = null;
const sharedAudioContext = () => (audioContext ??= new AudioContext());

const scheduled = new Set(); // the players that play
let tickTimer = 0; // the 10 ms interval, while a player's run may change at any tick
let sleepTimer = 0; // else one timeout, to the earliest moment a run can change
let sleepAt = Infinity; // ... on performance.now()
let timerCallbacks = 0; // the page's timer callbacks so far, for the tests
// The longest sleep in one timeout (a longer one wakes, finds nothing due and sleeps on): far
// within what a timeout can wait.
const kLongestSleepMs = 60 * 1000;

function runPlayers() {
  ++timerCallbacks;
  sleepTimer = 0;
  sleepAt = Infinity;
  for (const p of [...scheduled]) p.onTimer(scheduled.size);
  armTimer();
}

function schedule(player, on) {
  if (on) scheduled.add(player);
  else scheduled.delete(player);
  armTimer();
}

// The interval while a scheduled player needs every tick; one timeout while all of them are
// quiet; nothing without one.
function armTimer() {
  let ticking = false;
  let earliest = Infinity;
  for (const p of scheduled) {
    const at = p.quietEnd();
    if (at === null) ticking = true;
    else earliest = Math.min(earliest, at);
  }
  if (!ticking && sleepAt !== earliest) {
    clearTimeout(sleepTimer);
    sleepTimer = 0;
    sleepAt = earliest;
    if (earliest !== Infinity) {
      const delay = Math.max(0, Math.ceil(earliest - performance.now()));
      sleepTimer = setTimeout(runPlayers, Math.min(kLongestSleepMs, delay));
    }
  }
  if (ticking && sleepTimer !== 0) {
    clearTimeout(sleepTimer);
    sleepTimer = 0;
    sleepAt = Infinity;
  }
  if (ticking && tickTimer === 0) {
    tickTimer = setInterval(runPlayers, kTickMs);
  } else if (!ticking && tickTimer !== 0) {
    clearInterval(tickTimer);
    tickTimer = 0;
  }
}

// A scenario opened from an address is kept for offline use by the page's service worker, when
// it has one (sw.js); one opened before the worker took charge is named to it once it has.
function keepOffline(url) {
  navigator.serviceWorker?.ready.then((registration) => registration.active?.postMessage({ keep: [url] }))
    .catch(() => {});
}

const template = document.createElement('template');
template.innerHTML = `<style>
:host { display: inline-block; position: relative; width: 640px; max-width: 100%;
  background: #000; color: #ddd; font: 14px system-ui, sans-serif; vertical-align: top; }
:host([hidden]) { display: none; }
:host([fill]), :host(:fullscreen), :host([fullpage]) { display: flex; flex-direction: column; }
/* Where the browser has no fullscreen for elements (Safari on an iPhone), the player covers the
   page's viewport instead. */
:host([fullpage]) { position: fixed; inset: 0; width: auto; max-width: none; z-index: 2147483000; }
:host(:focus) { outline: 2px solid #6af; outline-offset: -2px; }
:host([page-keys]:focus) { outline: none; }
#bar { display: flex; flex-wrap: wrap; align-items: center; gap: 4px 8px; padding: 4px 6px;
  background: #c0c0c0; color: #000; }
#seekbar { display: flex; align-items: center; gap: 6px; padding: 2px 6px; background: #c0c0c0;
  color: #000; }
#position { flex: 1; min-width: 80px; }
#position-time { font-variant-numeric: tabular-nums; white-space: nowrap; }
#seekbar[hidden], #bar[hidden], #keybar[hidden], #load-notice[hidden], #cover[hidden] { display: none; }
button { font: inherit; padding: 2px 10px; }
#volume { width: 80px; }
#stage { display: flex; flex-direction: column; background: #000; }
:host([fill]) #stage, :host(:fullscreen) #stage, :host([fullpage]) #stage { flex: 1; min-height: 0; }
#screen { display: flex; align-items: center; justify-content: center; background: #000;
  overflow: hidden; position: relative; touch-action: none; aspect-ratio: var(--aspect, 8 / 5); }
:host([fill]) #screen, :host(:fullscreen) #screen, :host([fullpage]) #screen { flex: 1; min-height: 0;
  aspect-ratio: auto; }
#window { image-rendering: pixelated; image-rendering: crisp-edges; display: block; }
#load-notice { position: absolute; top: 8px; left: 8px; right: 8px; max-width: 640px; margin: 0 auto;
  background: #f0f0f0; color: #000; border: 1px solid #888; padding: 6px 30px 6px 10px;
  font-size: 13px; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.5); }
#load-notice p, #load-notice ul { margin: 0; }
#load-notice ul { padding-left: 18px; }
#load-notice-close { position: absolute; top: 4px; right: 4px; border: none; background: none;
  font-size: 16px; padding: 0 6px; cursor: pointer; }
#cover { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center;
  color: #888; font-size: 13px; pointer-events: none; }
#keybar { display: flex; flex-wrap: wrap; justify-content: center; gap: 6px; padding: 6px;
  background: #202020; touch-action: none; user-select: none; -webkit-user-select: none; }
#keybar button { min-width: 52px; min-height: 44px; font-size: 16px; touch-action: none;
  -webkit-touch-callout: none; }
#keybar button.down { background: #808080; color: #fff; }
dialog { position: absolute; inset: 0; margin: auto; height: fit-content; z-index: 2;
  background: #c0c0c0; color: #000; border: 2px outset #fff; padding: 0; min-width: 240px;
  max-width: calc(100% - 16px); box-sizing: border-box; }
dialog h2 { margin: 0; padding: 3px 8px; font-size: 14px; background: #000080; color: #fff; }
dialog p { margin: 14px 16px; overflow-wrap: anywhere; }
.error-icon { color: #c00; font-weight: bold; margin-right: 6px; }
dialog .buttons { text-align: center; margin: 10px; }
dialog .buttons button { min-width: 80px; }
@media (pointer: coarse) { button { min-height: 36px; } }
/* A phone on its side: the keys beside the picture, so that the picture has the height. */
@media (pointer: coarse) and (orientation: landscape) and (max-height: 500px) {
  :host([fill]) #stage { flex-direction: row; }
  :host([fill]) #keybar { flex-direction: column; justify-content: center; flex-wrap: nowrap;
    overflow-y: auto; }
}
</style>
<div id="bar" part="controls" hidden>
  <button id="play" type="button" disabled>Play</button>
  <button id="stop" type="button" disabled>Stop</button>
  <button id="pause" type="button" disabled>Pause</button>
  <input type="range" id="volume" min="0" max="100" value="100" aria-label="Volume">
  <label><input type="checkbox" id="mute"> Mute</label>
  <button id="fullscreen" type="button">Fullscreen</button>
  <button id="save-recording" type="button" disabled title="Save the run's keys and clock as a recording (.rkrec)">Save recording</button>
</div>
<div id="seekbar" part="seekbar" hidden>
  <button id="back" type="button" disabled title="Back 5 seconds">Back 5 s</button>
  <input type="range" id="position" name="Position" aria-label="Position" min="0" max="0" step="10" value="0" disabled>
  <button id="forward" type="button" disabled title="Forward 5 seconds">Forward 5 s</button>
  <span id="position-time">0:00</span>
</div>
<div id="stage" part="stage">
  <div id="screen" part="screen" aria-label="Scenario window"><canvas id="window" width="320" height="200"></canvas>
    <div id="cover">Loading&hellip;</div>
    <aside id="load-notice" role="status" hidden><button id="load-notice-close" type="button" title="Dismiss" aria-label="Dismiss">&times;</button>
      <p id="load-notice-title"></p><ul id="load-notice-lines"></ul></aside>
    <dialog id="error-box" aria-labelledby="error-caption">
      <form method="dialog">
        <h2 id="error-caption"></h2>
        <p><span class="error-icon" aria-hidden="true">&#x2716;</span> <span id="error-text"></span></p>
        <div class="buttons"><button value="ok">OK</button></div>
      </form>
    </dialog></div>
  <div id="keybar" part="keybar" role="group" aria-label="Keys" hidden></div>
</div>`;

export class RkoraPlayer extends HTMLElement {
  static observedAttributes = ['src', 'args', 'controls', 'seekbar', 'stretch', 'skip-frames', 'debug', 'scale',
    'muted', 'volume', 'keys', 'tap-space', 'background'];

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.append(template.content.cloneNode(true));
    this.$ = (id) => root.getElementById(id);
    this.canvas = this.$('window');
    this.context2d = this.canvas.getContext('2d', { alpha: false });
    this.runClock = new RunClock(() => performance.now());
    this.virtual = null; // the virtual time in ms (tests), or null for the run's clock
    this.module = null;
    this.engine = null;
    this.wave = new WaveOut(() => this.now(), () => this.targetTime(), sharedAudioContext);
    this.name = ''; // the loaded scenario's name, as the script sees it
    this.source = null; // where it came from, to read it again for a test run: a Blob or a URL
    this.sourceUrl = null; // the absolute address, for a scenario opened from a URL
    this.loaded = false;
    this.playing = false; // from the start of a run to its end (paused too)
    this.paused = false; // by Pause
    this.hiddenPause = false; // by the page being hidden
    this.loadReport = null; // { name, loaded, notes, boxes } of the last load
    this.boxes = []; // message boxes of the load still to show
    this.shownBoxes = []; // every box of the last load, for the error event
    this.drawPending = false;
    this.repaintQueued = false;
    this.soundTimer = 0; // a timer to the end of a sound that goes on after the run
    this.scale = 1; // device pixels per window pixel
    this.fitUseful = false; // whether a whole scale leaves the picture under half the space
    this.keys = []; // the key bar's keys for the loaded script
    this.loads = 0; // loads begun, so that a slow read that was overtaken is dropped
    this.log = []; // what the player did, for the tests: { t, run, what }
    this.runStartedAt = 0; // the real time the run started at (ms)
    this.runStart = 0; // the scripts' time the run started at (ms)
    this.firstFrameMs = null; // when the player first showed a scenario's frame
    this.presentedAt = null; // the real time of the last presentation the canvas showed
    this.isReady = false;
    this.started = null; // the start-up, once connected
    this.engineMade = null; // the making of the engine, once asked for
    // pointerId -> { code, seenAt, up, button }: keys held by a finger; seenAt the scripts' time of
    // the first slice that saw it down (null before), up once the finger has left
    this.pressed = new Map();
    this.timeline = new Timeline(); // the background run: the run's end and its seek points
    this.timeline.onChange = () => this.showPosition();
    this.keyCursor = 0; // the next of the path's keys to press again after a seek back
    this.replaying = false; // a recording plays back
    this.recorderName = 'rkora-player'; // the program a recording names
    this.positionTimer = 0;
    this.testHook = this.makeTestHook();
    this.wireInput();
    this.wireSeeking();
  }

  // ---------------------------------------------------------------------------------------------
  // The element's life

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    this.started ??= this.start().catch((error) => {
      this.$('cover').textContent = `The player could not start: ${error.message}`;
      this.$('cover').hidden = false;
      console.error(error);
    });
    window.addEventListener('keydown', this.onKeyDown);
    window.addEventListener('keyup', this.onKeyUp);
    window.addEventListener('pointerdown', this.unlockSound);
    window.addEventListener('blur', this.releaseAllKeys);
    window.addEventListener('resize', this.layout);
    document.addEventListener('visibilitychange', this.onVisibility);
    this.resizeObserver.observe(this.$('screen'));
  }

  disconnectedCallback() {
    window.removeEventListener('keydown', this.onKeyDown);
    window.removeEventListener('keyup', this.onKeyUp);
    window.removeEventListener('pointerdown', this.unlockSound);
    window.removeEventListener('blur', this.releaseAllKeys);
    window.removeEventListener('resize', this.layout);
    document.removeEventListener('visibilitychange', this.onVisibility);
    this.resizeObserver.disconnect();
    // A player taken off the page stops, with its sound.
    if (this.engine !== null) this.stop();
  }

  attributeChangedCallback(name, before, after) {
    if (before === after) return;
    if (name === 'controls') this.$('bar').hidden = !this.hasAttribute('controls');
    if (name === 'controls' || name === 'seekbar') this.$('seekbar').hidden = !this.showSeekbar;
    if (this.engine === null) return; // applied at start-up
    switch (name) {
      case 'src':
        if (after !== null && after !== '') this.load(after);
        break;
      case 'args':
        // The script sees its switches at the load: a scenario opened from a URL loads again.
        if (this.source !== null && !(this.source instanceof Blob)) this.load(this.source, this.name);
        break;
      case 'stretch':
      case 'skip-frames':
      case 'debug':
        this.engine.setOptions(this.optionBits());
        this.wake();
        break;
      case 'muted':
      case 'volume':
        this.applyVolume();
        break;
      case 'keys':
        this.buildKeyBar();
        break;
      case 'controls':
      case 'seekbar':
        if (this.showSeekbar && this.timeline.engine === null) this.beginTimeline();
        break;
      case 'scale':
        this.layout();
        break;
      case 'background':
        this.onVisibility();
        break;
      default:
        break;
    }
    this.changed();
  }

  async start() {
    await this.whenEngine();
    this.wave.prepare();
    this.wave.onAudible = () => this.changed();
    this.wave.onStateChange = () => this.changed();
    this.drawNow();
    this.layout();
    this.buildKeyBar();
    this.changed();
    const src = this.getAttribute('src');
    if (src !== null && src !== '') await this.load(src);
    else this.$('cover').hidden = true;
    this.markReady();
  }

  // The engine, made once: the page's compiled module, an instance of its own.
  whenEngine() {
    this.engineMade ??= (async () => {
      this.module = await engineModule();
      await this.freshEngine();
      this.applyVolume();
    })();
    return this.engineMade;
  }

  markReady() {
    if (this.isReady) return;
    this.isReady = true;
    this.dispatchEvent(new Event('ready'));
  }

  // ---------------------------------------------------------------------------------------------
  // Attributes

  flag(name) {
    return this.hasAttribute(name);
  }

  // An attribute that is on, off or left to the device: "on" or "" on, "off" off, absent: on
  // a touch screen.
  tristate(name) {
    const value = this.getAttribute(name);
    if (value === null) return coarsePointer();
    return value !== 'off' && value !== 'false';
  }

  get autoplay() {
    const value = this.getAttribute('autoplay');
    return value !== 'off' && value !== 'false';
  }

  get volume() {
    const value = Number(this.getAttribute('volume') ?? 1);
    return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 1;
  }

  get muted() {
    return this.flag('muted');
  }

  get showKeys() {
    return this.tristate('keys');
  }

  get tapSpace() {
    return this.tristate('tap-space');
  }

  get time() {
    return this.playing ? this.now() - this.runStart : 0;
  }

  get ready() {
    return this.isReady;
  }

  get audible() {
    return this.wave.audible;
  }

  // Whether a clip still sounds (Stop silences it, after the run too).
  get sounding() {
    return this.wave.sounding();
  }

  optionBits() {
    return (this.flag('stretch') ? Option.stretch : 0) | (this.flag('skip-frames') ? Option.skipFrames : 0) |
      (this.flag('debug') ? Option.debug : 0);
  }

  applyVolume() {
    this.wave.setVolume(this.volume, this.muted);
  }

  // ---------------------------------------------------------------------------------------------
  // The clock: the scripts' clock of the run, or in tests a virtual one that moves only when told.

  now() {
    if (this.virtual !== null) return this.virtual;
    // Between runs the scripts' clock is the real one (less paused time); during a run it moves
    // slice by slice.
    if (!this.playing) this.runClock.scripts = this.runClock.target();
    return Math.floor(this.runClock.current());
  }

  targetTime() {
    return this.virtual ?? this.runClock.target();
  }

  running() {
    return this.playing && !this.paused && !this.hiddenPause;
  }

  note(what) {
    this.log.push({ t: performance.now(), run: this.now() - this.runStart, what });
    if (this.log.length > 200) this.log.shift();
  }

  // ---------------------------------------------------------------------------------------------
  // The window: the surface on the canvas. In portrait on a phone the picture takes the full
  // width and in landscape the full height; elsewhere the largest whole number of device pixels
  // per pixel that fits, or with scale="fit" the whole space (sharp, pixel for pixel enlarged).

  layout = () => {
    const { width, height } = this.canvas;
    const area = this.$('screen');
    area.style.setProperty('--aspect', `${width} / ${height}`);
    const spaceWidth = area.clientWidth;
    const spaceHeight = area.clientHeight;
    if (spaceWidth === 0 || spaceHeight === 0) return;
    const ratio = window.devicePixelRatio || 1;
    const fill = Math.min(spaceWidth / width, spaceHeight / height); // CSS px per pixel
    const whole = Math.floor(fill * ratio + 1e-9); // device px per pixel
    // Fit is offered where a whole scale would leave the picture under half the space.
    const wholeArea = (whole * width) * (whole * height);
    const fitUseful = whole < 1 || wholeArea < 0.5 * (spaceWidth * ratio) * (spaceHeight * ratio);
    const fit = this.getAttribute('scale') === 'fit';
    const scaleToSpace = isPhone() || whole < 1 || (fit && fitUseful);
    const devicePixels = scaleToSpace ? fill * ratio : whole;
    this.scale = devicePixels;
    this.canvas.style.width = `${Math.floor(width * devicePixels) / ratio}px`;
    this.canvas.style.height = `${Math.floor(height * devicePixels) / ratio}px`;
    if (fitUseful !== this.fitUseful) {
      this.fitUseful = fitUseful;
      this.changed();
    }
  };

  resizeObserver = new ResizeObserver(() => this.layout());

  drawNow() {
    this.drawPending = false;
    const image = this.engine.surfaceImage();
    if (image === null) return;
    const { width, height } = image;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.layout();
    }
    this.context2d.putImageData(image, 0, 0);
    if (this.playing) {
      this.presentedAt = performance.now();
      // When the player first showed a scenario's frame (ms since the page began to load).
      if (this.firstFrameMs === null) this.firstFrameMs = this.presentedAt;
    }
  }

  drawSoon() {
    if (this.drawPending) return;
    this.drawPending = true;
    requestAnimationFrame(() => {
      if (this.drawPending) this.drawNow();
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Message boxes, one after the other over the window, exactly the loader's texts and captions.
  // They hold the player's keys, not the page.

  showNextBox() {
    const box = this.$('error-box');
    if (box.open || this.boxes.length === 0) return;
    const { text, caption } = this.boxes.shift();
    this.$('error-caption').textContent = caption;
    this.$('error-text').textContent = text;
    box.show();
    box.querySelector('button').focus({ preventScroll: true });
  }

  showBox(text, caption = 'R-WinKORA') {
    this.boxes.push({ text, caption });
    this.shownBoxes.push({ text, caption });
    this.showNextBox();
  }

  // What the loader repaired in a damaged file that still plays, shown once in a notice over the
  // window that does not stop the run, as the desktop shows it.
  showLoadNotice(notes) {
    const notice = this.$('load-notice');
    if (notes.length === 0) {
      notice.hidden = true;
      return;
    }
    this.$('load-notice-title').textContent = `${this.name} loaded with repairs, and plays:`;
    const list = this.$('load-notice-lines');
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

  makeHost() {
    const player = this;
    return {
      now: () => player.now(),
      beep() {
        player.note('beep');
        const wave = player.wave;
        if (!wave.live || !wave.outputOn) return;
        // The simple beep: a short tone, as the system's would be.
        const ctx = wave.context;
        const tone = ctx.createOscillator();
        const gain = ctx.createGain();
        gain.gain.value = 0.15;
        tone.frequency.value = 880;
        tone.connect(gain).connect(wave.gain);
        tone.start();
        tone.stop(ctx.currentTime + 0.12);
      },
      messageBox(text, caption) {
        player.boxes.push({ text, caption });
        player.shownBoxes.push({ text, caption });
      },
      wave: player.wave,
      surfaceChanged(kind) {
        if (kind === 'repainted' || kind === 'resized') player.drawNow();
        else player.drawSoon();
      },
      repaintRequested() {
        // Carried out from the event loop, as a window's repaint would be; a test run has none.
        if (player.virtual !== null || player.repaintQueued) return;
        player.repaintQueued = true;
        setTimeout(() => {
          player.repaintQueued = false;
          player.engine.repaintPending();
        }, 0);
      },
    };
  }

  async freshEngine() {
    this.engine = await Engine.create(this.module, this.makeHost());
    this.engine.init(this.optionBits());
    // The random generator is seeded from the clock at start-up, as the desktop's is.
    this.engine.seed(Date.now() >>> 0);
  }

  // ---------------------------------------------------------------------------------------------
  // Commands

  // The player's state changed: its own controls follow, the timers, and a page's controls
  // (statechange).
  changed() {
    const sounding = this.engine !== null && this.wave.sounding();
    this.$('play').disabled = !(this.loaded && !this.playing);
    // Stop also silences a sound that goes on after the run has ended.
    this.$('stop').disabled = !(this.playing || sounding);
    this.$('pause').disabled = !this.playing;
    this.$('pause').textContent = this.paused ? 'Continue' : 'Pause';
    this.$('volume').value = String(Math.round(this.volume * 100));
    this.$('mute').checked = this.muted;
    if (this.engine !== null) this.updateTimers(sounding);
    this.showPosition();
    this.dispatchEvent(new Event('statechange'));
  }

  // The player is in the page's timer only while a run goes on; after the run, a sound that goes
  // on has one timer to its end (for Stop). An idle or paused player has none, and its sound
  // lets the audio context rest.
  updateTimers(sounding) {
    schedule(this, this.running() && this.virtual === null);
    this.wave.setWanted(this.virtual === null && (this.running() || sounding));
    clearTimeout(this.soundTimer);
    this.soundTimer = 0;
    if (!this.playing && sounding && this.virtual === null) {
      this.soundTimer = setTimeout(() => this.changed(), Math.ceil(this.wave.remainingMs()) + 1);
    }
  }

  // The full-page mode: the player over the whole viewport, its Fullscreen button ending it.
  setFullPage(on) {
    this.toggleAttribute('fullpage', on);
    this.$('fullscreen').textContent = on ? 'Exit full page' : 'Fullscreen';
  }

  play() {
    if (this.playing && this.paused) {
      this.setPaused(false);
      return;
    }
    if (this.playing || !this.loaded) return;
    this.freshPath();
    this.paused = false;
    this.hiddenPause = document.hidden && !this.flag('background');
    this.runClock.restart();
    if (this.hiddenPause) this.runClock.pause();
    this.wave.setOutput(!this.hiddenPause);
    this.engine.start();
    this.playing = true;
    this.runStartedAt = performance.now();
    this.runStart = this.runClock.scripts;
    this.note('start');
    this.changed();
    this.dispatchEvent(new Event('play'));
  }

  pause() {
    if (this.playing && !this.paused) this.setPaused(true);
  }

  endRun() {
    // Sound still playing goes on; only the script's own statements, ESC, Stop or a load stop it.
    this.playing = false;
    this.paused = false;
    // Taps already lifted: no more ticks will count them.
    for (const [pointerId, p] of this.pressed) if (p.up) this.letGo(pointerId);
    const reason = kEndNames[this.engine.runEnd()] ?? 'end';
    this.note(`end ${this.engine.runEnd()}`);
    this.changed();
    this.dispatchEvent(new CustomEvent('ended', { detail: { reason } }));
  }

  stop() {
    this.playing = false;
    this.paused = false;
    this.runClock.resume();
    this.wave.setOutput(true);
    this.engine.stopSound();
    this.releaseAllKeys();
    this.changed();
  }

  // Pause and Continue (by the user: `hidden` false) and the player's own pause while the page
  // is hidden.
  setPaused(paused, hidden = false) {
    if (!this.playing) return;
    if (hidden) this.hiddenPause = paused;
    else this.paused = paused;
    const held = this.paused || this.hiddenPause;
    if (held) this.runClock.pause();
    else this.runClock.resume();
    this.wave.setOutput(!held);
    this.note(held ? 'pause' : 'continue');
    this.changed();
    if (!hidden) this.dispatchEvent(new Event(paused ? 'pause' : 'play'));
  }

  // While paused: the scripts' clock moves on by one tick, and the run goes on until it waits.
  step() {
    if (!this.playing || !this.paused) return;
    this.runClock.advance(kTickMs);
    this.runTurn(kRunShareMs);
    this.changed();
  }

  // The window as it is now, as a PNG.
  screenshot() {
    return new Promise((resolve, reject) => {
      this.canvas.toBlob((blob) => (blob === null ? reject(new Error('no picture')) : resolve(blob)), 'image/png');
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Loading

  // Makes ready for a new file: the old run stops, and an engine whose memory has grown is
  // replaced by a fresh one, which gives that memory back.
  async beforeLoad() {
    this.playing = false;
    this.paused = false;
    this.replaying = false;
    this.ranOnce = false;
    this.timeline.clear();
    this.runClock.resume();
    this.wave.stop();
    this.releaseAllKeys();
    this.changed();
    if (this.engine.memoryBytes() > kFreshEngineBytes) await this.freshEngine();
  }

  setArguments(name) {
    const args = (this.getAttribute('args') ?? '').split(/\s+/).filter((a) => a !== '');
    this.engine.setArguments([name, ...args]);
  }

  loadBytes(bytes, name) {
    this.setArguments(name);
    return this.engine.load(bytes);
  }

  // Reads a scenario from a Blob (a File) or a URL into the engine and loads it; gives whether
  // it loaded, or a message when the file was refused.
  async loadFrom(source, name) {
    const loadNumber = ++this.loads;
    await this.beforeLoad();
    const engine = this.engine;
    const current = () => loadNumber === this.loads;
    const opened = await openSource(source, name);
    if (!current()) return { overtaken: true };
    if (opened.missing) return { loaded: this.loadBytes(null, name) };
    if (opened.refused) return { refused: opened.refused };
    let placed;
    try {
      placed = await readIntoEngine(engine, opened.size, opened.read, current, () => engine === this.engine);
    } catch {
      if (!current()) return { overtaken: true };
      return { loaded: this.loadBytes(null, name) }; // unreadable: the loader says the file is not there
    }
    if (placed.at === 0) return { refused: placed.failed };
    this.setArguments(name);
    const loaded = await engine.loadPlaced(placed.at, opened.size);
    return current() ? { loaded } : { overtaken: true };
  }

  // Loads a scenario from a URL (relative to the page), a Blob or File, or an ArrayBuffer, and
  // plays it unless autoplay is off. `name` is what the script sees as its file's name.
  async load(source, name) {
    await this.whenEngine();
    let url = null;
    if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
      source = new Blob([source]);
    } else if (!(source instanceof Blob)) {
      try {
        url = new URL(String(source), document.baseURI);
      } catch {
        this.shownBoxes = [];
        this.showBox(`The parameter file= is not a valid address: ${source}`);
        this.finishLoad({ name: name ?? String(source), loaded: false, notes: [] });
        return false;
      }
      name ??= decodeURIComponent(url.pathname.split('/').pop() || String(source));
      source = url.href;
    }
    name ??= source.name || 'scenario.rks';
    this.shownBoxes = [];
    let result;
    try {
      result = await this.loadFrom(source, name);
    } catch {
      result = { loaded: this.loadBytes(null, name) }; // unreachable: as a missing file
    }
    if (result.overtaken) return false;
    this.name = name;
    this.source = source;
    this.sourceUrl = url === null ? null : url.href;
    this.$('cover').hidden = true;
    if (url !== null) keepOffline(url.href);
    if (result.refused) {
      this.loaded = false;
      this.note('load refused');
      this.showLoadNotice([]);
      this.changed();
      this.showBox(result.refused);
      this.finishLoad({ name, loaded: false, notes: [] });
      return false;
    }
    this.loaded = result.loaded;
    this.note(this.loaded ? 'loaded' : 'load failed');
    const notes = this.loaded ? this.engine.loadNotes() : [];
    this.showLoadNotice(notes);
    this.keys = this.loaded ? scriptKeys(this.engine.scriptText()) : [];
    this.buildKeyBar();
    this.finishLoad({ name, loaded: this.loaded, notes });
    this.beginTimeline();
    if (this.loaded && this.autoplay) this.play();
    this.showNextBox();
    return this.loaded;
  }

  // The load report ({ name, loaded, notes: what the loader repaired, boxes: the message boxes
  // it showed }) goes out with the load event, and with an error event when the file did not
  // load.
  finishLoad(report) {
    this.loadReport = { ...report, boxes: this.shownBoxes.slice() };
    this.dispatchEvent(new CustomEvent('load', { detail: this.loadReport }));
    if (!report.loaded) {
      this.dispatchEvent(new CustomEvent('error', { detail: { boxes: this.loadReport.boxes, report: this.loadReport } }));
    }
    this.markReady();
    this.changed();
  }

  // ---------------------------------------------------------------------------------------------
  // The run: one share of each 10 ms period, in step with the real clock (run_clock.js).

  slice() {
    if (this.replaying) return this.replaySlice();
    if (this.keyCursor < this.timeline.keys.length) this.pressPathKeys();
    if (this.pressed.size > 0) this.countPresses(true);
    const end = this.engine.runHostSlice();
    if (this.pressed.size > 0) this.countPresses(false);
    if (end === SliceEnd.ended) return Slice.ended;
    if (end === SliceEnd.waiting) {
      this.noteQuiet();
      return Slice.waiting;
    }
    return this.engine.runEnd() === RunEnd.limit ? Slice.limit : Slice.pass;
  }

  // After a slice that waits: how long the run stays as it is, when the engine knows. A finger's
  // key is counted slice by slice, and after a seek back the path's next key comes at its time.
  noteQuiet() {
    const quietMs = this.engine.quietMs();
    if (quietMs < 0 || this.pressed.size > 0) return;
    let until = Math.floor(this.runClock.scripts) + quietMs;
    const keys = this.timeline.keys;
    if (this.keyCursor < keys.length) until = Math.min(until, Math.ceil(this.runStart + keys[this.keyCursor][0]));
    this.runClock.quietUntil = until;
  }

  // When the run can next change, on performance.now(): the end of its quiet stretch, or null
  // when it may change at any tick.
  quietEnd() {
    const until = this.runClock.quietUntil;
    return until === null ? null : until + this.runClock.excludedMs;
  }

  // Something from outside changed what the run may see (a key): it gets a turn soon.
  wake() {
    if (this.runClock.quietUntil === null) return;
    this.runClock.wake();
    if (scheduled.has(this)) armTimer();
  }

  runTurn(shareMs) {
    if (runInStep(() => this.slice(), this.runClock, shareMs) === Slice.ended) this.endRun();
  }

  // The page's timer: `sharing` players play, each gets its part of the period.
  onTimer(sharing) {
    if (this.virtual !== null || !this.running()) return;
    // Quiet for a while yet: another player's turn woke the page.
    const quietEnd = this.quietEnd();
    if (quietEnd !== null && quietEnd > performance.now()) return;
    // Behind after a stall: with Skip behind frames on, longer turns (only the last frame of
    // each is shown); off, every frame as the usual share allows.
    const behind = this.runClock.behind() > 3 * kTickMs;
    const share = behind && this.flag('skip-frames') ? kCatchUpShareMs : kRunShareMs;
    this.runTurn(Math.max(1, share / sharing));
    // Stop stays on while a sound goes on after the run.
    if (!this.playing) this.changed();
  }

  onVisibility = () => {
    if (document.hidden) this.releaseAllKeys();
    const hide = document.hidden && !this.flag('background');
    if (hide !== this.hiddenPause) this.setPaused(hide, true);
  };

  // ---------------------------------------------------------------------------------------------
  // Input: keys reach the script only while a scenario is loaded, the player takes keys and only
  // without Ctrl, Alt or Meta; the browser keeps every other key. A key the script can test (and
  // Space, Enter, Esc) is kept from the page, so that Space presses no button and Tab moves no
  // focus.

  takesKeys() {
    if (this.$('error-box').open) return false;
    const active = document.activeElement;
    if (active === this) return true;
    // The page's own player: whenever no other element has the focus and no dialog is open.
    return this.flag('page-keys') && (active === null || active === document.body) &&
      document.querySelector('dialog[open]') === null;
  }

  unlockSound = () => {
    this.wave.unlock();
  };

  onKey(event, down) {
    this.unlockSound();
    if (!this.loaded || !this.takesKeys()) return;
    if (down && (event.ctrlKey || event.altKey || event.metaKey)) return;
    const code = virtualKey(event.code);
    if (code < 0) return;
    if (this.keys.includes(code)) event.preventDefault();
    if (event.repeat && down) return;
    this.keyToScript(code, down);
    // ESC after the run silences the sound that goes on; during the run the script sees it.
    if (down && code === vk.escape && !this.playing) {
      this.engine.stopSound();
      this.changed();
    }
  }

  onKeyDown = (event) => this.onKey(event, true);
  onKeyUp = (event) => this.onKey(event, false);

  holders(code) {
    let n = 0;
    for (const p of this.pressed.values()) if (p.code === code) ++n;
    return n;
  }

  // Keys held by a finger (the key bar, a tap on the picture): each pointer holds one key while
  // it stays down, and for at least kShortestPressMs of the run's clock, however late the page
  // runs the slices: a tap while the run is paused or the page stalls is still seen. Two fingers
  // hold two keys.
  pressKey(pointerId, code, button = null) {
    this.unlockSound();
    if (!this.loaded || this.pressed.has(pointerId)) return;
    if (this.holders(code) === 0) this.keyToScript(code, true);
    this.pressed.set(pointerId, { code, seenAt: null, up: false, button });
    button?.classList.add('down');
  }

  // Whether a lifted key has been seen long enough by the run.
  heldEnough(p) {
    return p.seenAt !== null && this.runClock.scripts - p.seenAt >= kShortestPressMs;
  }

  releaseKey(pointerId) {
    const p = this.pressed.get(pointerId);
    if (p === undefined) return;
    p.up = true;
    // Without a run nothing would see it go on being held.
    if (this.heldEnough(p) || !this.playing) this.letGo(pointerId);
  }

  // Around each slice: the keys it is about to see down are marked seen; after it, a lifted key
  // seen long enough goes up for the next one.
  countPresses(before) {
    for (const [pointerId, p] of this.pressed) {
      if (before) p.seenAt ??= this.runClock.scripts;
      else if (p.up && this.heldEnough(p)) this.letGo(pointerId);
    }
  }

  letGo(pointerId) {
    const p = this.pressed.get(pointerId);
    this.pressed.delete(pointerId);
    if (this.holders(p.code) === 0) this.keyToScript(p.code, false);
    if (p.button !== null && ![...this.pressed.values()].some((q) => q.button === p.button)) {
      p.button.classList.remove('down');
    }
  }

  releaseAllKeys = () => {
    for (const p of this.pressed.values()) p.button?.classList.remove('down');
    this.pressed.clear();
    this.engine?.releaseKeys();
    this.wake();
  };

  buildKeyBar() {
    const bar = this.$('keybar');
    bar.hidden = !this.showKeys || this.keys.length === 0;
    bar.replaceChildren(...this.keys.map((code) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = keyName(code);
      button.dataset.key = String(code);
      button.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        button.setPointerCapture?.(e.pointerId);
        this.pressKey(e.pointerId, code, button);
      });
      for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
        button.addEventListener(type, (e) => this.releaseKey(e.pointerId));
      }
      button.addEventListener('contextmenu', (e) => e.preventDefault());
      // Keyboard activation of a focused button (Enter or Space on it) is a tap of its key.
      button.addEventListener('click', (e) => {
        if (e.detail !== 0) return;
        this.pressKey('keyboard', code, button);
        this.releaseKey('keyboard');
      });
      return button;
    }));
    this.layout();
  }

  wireInput() {
    // A tap on the picture presses Space.
    const screen = this.$('screen');
    screen.addEventListener('pointerdown', (e) => {
      if (!this.tapSpace || e.target.closest('button, aside, dialog')) return;
      screen.setPointerCapture?.(e.pointerId);
      this.pressKey(e.pointerId, vk.space);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      screen.addEventListener(type, (e) => this.releaseKey(e.pointerId));
    }
    this.$('play').addEventListener('click', () => this.play());
    this.$('stop').addEventListener('click', () => this.stop());
    this.$('pause').addEventListener('click', () => this.setPaused(!this.paused));
    this.$('mute').addEventListener('change', (e) => this.toggleAttribute('muted', e.target.checked));
    this.$('volume').addEventListener('input', (e) => this.setAttribute('volume', String(Number(e.target.value) / 100)));
    this.$('fullscreen').addEventListener('click', () => {
      if (document.fullscreenElement === this) document.exitFullscreen();
      else if (this.hasAttribute('fullpage')) this.setFullPage(false);
      else if (document.fullscreenEnabled && this.requestFullscreen) this.requestFullscreen().catch(() => this.setFullPage(true));
      else this.setFullPage(true);
    });
    // The controls give the focus back to the player, so that keys go on reaching the script.
    for (const control of this.shadowRoot.querySelectorAll('#bar button, #bar input')) {
      control.addEventListener('click', () => this.focus({ preventScroll: true }));
    }
    this.$('load-notice-close').addEventListener('click', () => (this.$('load-notice').hidden = true));
    this.$('error-box').addEventListener('close', () => {
      this.showNextBox();
      if (!this.$('error-box').open) this.blurFromBox();
    });
  }

  // After the last box: the focus leaves the box, back where keys reach the script.
  blurFromBox() {
    if (this.flag('page-keys')) this.shadowRoot.activeElement?.blur();
    else this.focus({ preventScroll: true });
  }

  // ---------------------------------------------------------------------------------------------
  // The position bar, recordings and saved states. A seek lands on the background run's path
  // (run_timeline.js): what `rks render --max-ms` shows, with the keys pressed before at their
  // times; the run plays on from there, and the keys after the target come again as it plays
  // until a new one is pressed.

  get showSeekbar() {
    return this.flag('controls') || this.flag('seekbar');
  }

  // The run's length as the position bar shows it (ms): where the background run ended, or as
  // far as it is known; at least as far as the run has played.
  get duration() {
    return Math.max(this.timeline.endMs, this.time);
  }

  wireSeeking() {
    const position = this.$('position');
    position.addEventListener('input', () => {
      this.seeking = true;
      this.seek(Number(position.value));
    });
    position.addEventListener('change', () => {
      this.seeking = false;
      this.focus({ preventScroll: true });
    });
    this.$('back').addEventListener('click', () => this.seek(this.time - 5000));
    this.$('forward').addEventListener('click', () => this.seek(this.time + 5000));
    this.$('save-recording').addEventListener('click', () => this.downloadRecording());
    for (const id of ['back', 'forward', 'save-recording']) {
      this.$(id).addEventListener('click', () => this.focus({ preventScroll: true }));
    }
  }

  // The background run of the scenario just loaded, from its bytes: only for a player that shows
  // the position bar (an engine more, and its seek points, for each).
  async beginTimeline() {
    this.timeline.clear();
    this.keyCursor = 0;
    if (!this.loaded || this.source === null || !this.showSeekbar) return;
    const loads = this.loads;
    try {
      const opened = await openSource(this.source, this.name);
      if (loads !== this.loads || opened.size === undefined) return;
      const args = (this.getAttribute('args') ?? '').split(/\s+/).filter((a) => a !== '');
      await this.timeline.begin(this.module, opened, [this.name, ...args], this.optionBits());
    } catch {
      // no second read (offline, too little memory): no position bar
    }
  }

  freshPath() {
    this.replaying = false;
    this.ranOnce = true;
    this.timeline.dropKeys();
    this.keyCursor = 0;
  }

  // A key for the script, and for the path a seek follows.
  keyToScript(code, down) {
    this.engine.key(code, down);
    this.wake();
    if (!this.playing || this.replaying) return;
    this.timeline.keyEvent(Math.max(0, this.time), code, down);
    this.keyCursor = this.timeline.keys.length;
  }

  // After a seek back, the path's keys as their times come.
  pressPathKeys() {
    const keys = this.timeline.keys;
    const now = this.time;
    while (this.keyCursor < keys.length && keys[this.keyCursor][0] <= now) {
      const [, code, down] = keys[this.keyCursor++];
      this.engine.key(code, down);
    }
  }

  showPosition() {
    const position = this.$('position');
    const canSeek = this.loaded && !this.replaying && this.timeline.engine !== null && !this.timeline.limited;
    const duration = this.duration;
    position.max = String(Math.ceil(duration / 10) * 10);
    if (!this.seeking) position.value = String(this.time);
    position.disabled = !canSeek;
    this.$('back').disabled = !canSeek || this.time <= 0;
    this.$('forward').disabled = !canSeek || this.time >= this.timeline.reachedMs;
    this.$('save-recording').disabled = !this.playing && !this.ranOnce;
    const clock = (ms) => `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}`;
    this.$('position-time').textContent = `${clock(this.time)} / ${clock(duration)}`;
    // While it plays, the bar follows four times a second.
    const follow = this.showSeekbar && this.running();
    if (follow && this.positionTimer === 0) {
      this.positionTimer = setInterval(() => this.showPosition(), 250);
    } else if (!follow && this.positionTimer !== 0) {
      clearInterval(this.positionTimer);
      this.positionTimer = 0;
    }
  }

  // Moves the run to `ms` of run time (within what the background run has reached): the state of
  // the background run at the nearest seek point before, run forward to the target on its clock.
  // Playing goes on playing, paused stays paused; a run that was over is paused there. Gives
  // whether it moved.
  seek(ms) {
    const timeline = this.timeline;
    if (!this.loaded || this.replaying || timeline.engine === null || timeline.limited) return false;
    const target = Math.max(0, Math.min(Math.round(ms), timeline.reachedMs));
    const tick = tickAt(target);
    const point = timeline.pointFor(tick);
    if (point === null) return false;
    const base = this.now();
    this.virtual = base;
    this.wave.setOutput(false);
    const restored = this.engine.restoreSnapshot(point.bytes, timeline.recording());
    if (restored.error) {
      this.virtual = null;
      this.wave.setOutput(this.running());
      this.showBox(restored.error);
      return false;
    }
    timeline.heldKeys(this.engine, point.tick);
    let ended = false;
    for (let k = point.tick + 1; k <= tick && !ended; ++k) {
      this.virtual = base + (k - point.tick) * kTickMs;
      timeline.keysBefore(this.engine, k);
      ended = runTick(this.engine) !== 'waiting';
    }
    const scripts = this.virtual;
    this.virtual = null;
    if (!this.playing) {
      this.playing = true;
      this.paused = true;
      this.runClock.pause();
    }
    // The scripts' clock goes on from the target, in step.
    this.runClock.excludedMs = (this.runClock.pausedAt ?? this.runClock.realNow()) - scripts;
    this.runClock.scripts = scripts;
    this.runClock.quietUntil = null;
    this.runStart = scripts - tick * kTickMs;
    this.ranOnce = true;
    const keys = timeline.keys;
    this.keyCursor = 0;
    while (this.keyCursor < keys.length && keys[this.keyCursor][0] <= tick * kTickMs) ++this.keyCursor;
    this.wave.setOutput(!(this.paused || this.hiddenPause));
    this.drawNow();
    this.note(`seek ${tick * kTickMs}`);
    if (ended) this.endRun();
    else this.changed();
    this.dispatchEvent(new CustomEvent('seeked', { detail: { time: this.time } }));
    return true;
  }

  // The run's recording (.rkrec) as a Blob.
  recording() {
    return new Blob([this.engine.recording(this.recorderName)], { type: 'application/octet-stream' });
  }

  downloadRecording() {
    if (!this.loaded) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(this.recording());
    link.download = `${this.name.replace(/\.[^.]*$/, '') || 'rkora'}.rkrec`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  // Plays a recording (Blob or bytes) back on the loaded scenario, or on `scenario` (as load()
  // takes it) loaded first. A recording of another file, or one that is no recording, is refused
  // with a message box and an error event. When it is over (replayend, with where the run first
  // parted from the recording, or null) the run goes on with the page's own keys.
  async replay(recording, scenario = null, name = undefined) {
    await this.whenEngine();
    const bytes = recording instanceof Blob ? new Uint8Array(await recording.arrayBuffer())
      : new Uint8Array(recording.buffer ?? recording, recording.byteOffset ?? 0, recording.byteLength);
    if (scenario !== null) {
      const autoplay = this.getAttribute('autoplay');
      this.setAttribute('autoplay', 'off');
      try {
        if (!(await this.load(scenario, name))) return false;
      } finally {
        if (autoplay === null) this.removeAttribute('autoplay');
        else this.setAttribute('autoplay', autoplay);
      }
    }
    if (!this.loaded) return false;
    this.stop();
    this.freshPath();
    this.hiddenPause = document.hidden && !this.flag('background');
    this.runClock.restart();
    if (this.hiddenPause) this.runClock.pause();
    this.wave.setOutput(!this.hiddenPause);
    const refused = this.engine.startReplay(bytes);
    if (refused !== null) {
      this.shownBoxes = [];
      this.showBox(`The recording cannot be played: ${refused}`);
      this.changed();
      this.dispatchEvent(new CustomEvent('error', { detail: { boxes: this.shownBoxes.slice(), report: this.loadReport } }));
      return false;
    }
    this.replaying = true;
    this.playing = true;
    this.paused = false;
    this.ranOnce = true;
    this.runStartedAt = performance.now();
    this.runStart = this.runClock.scripts;
    this.note('replay');
    this.changed();
    this.dispatchEvent(new Event('play'));
    return true;
  }

  // One slice of a replay: the next recorded call once the run has come to its time.
  replaySlice() {
    const next = this.engine.replayNextMs();
    if (next >= 0 && next > this.time) return Slice.waiting;
    const end = next < 0 ? -1 : this.engine.replayCall();
    if (end < 0 || end === SliceEnd.ended || this.engine.replayNextMs() < 0) this.finishReplay();
    if (end < 0) return Slice.pass;
    if (end === SliceEnd.ended) return Slice.ended;
    if (end === SliceEnd.waiting) return Slice.waiting;
    return this.engine.runEnd() === RunEnd.limit ? Slice.limit : Slice.pass;
  }

  finishReplay() {
    if (!this.replaying) return;
    this.replaying = false;
    const mismatch = this.engine.replayMismatch();
    this.note(mismatch === null ? 'replay end' : `replay mismatch ${mismatch}`);
    if (mismatch !== null) this.showBox(`The replay parts from the recording at ${mismatch}`);
    this.dispatchEvent(new CustomEvent('replayend', { detail: { mismatch } }));
    this.changed();
  }

  // The loaded scenario file's SHA-256 (hex), which saved states are kept by.
  get scenarioSha256() {
    return this.loaded ? this.engine.scenarioSha256() : null;
  }

  // The run as a saved state: { bytes, time, sha256 }.
  saveState() {
    if (!this.playing) return null;
    return { bytes: this.engine.takeSnapshot(), time: this.time, sha256: this.scenarioSha256 };
  }

  // Puts a saved state (bytes or Blob) back: the run goes on from it, paused. A state of another
  // file is refused with a message box; gives null, or the message.
  async restoreState(state) {
    const bytes = state instanceof Blob ? new Uint8Array(await state.arrayBuffer()) : state;
    if (!this.loaded) return 'No scenario is loaded.';
    const restored = this.engine.restoreSnapshot(bytes);
    if (restored.error) {
      this.showBox(`The saved state cannot be loaded: ${restored.error}`);
      return restored.error;
    }
    this.replaying = false;
    if (!this.playing) {
      this.playing = true;
      this.paused = true;
      this.runClock.pause();
    }
    this.runClock.quietUntil = null;
    this.runStart = this.now() - restored.runMs;
    this.ranOnce = true;
    this.keyCursor = this.timeline.keys.length;
    this.wave.setOutput(!(this.paused || this.hiddenPause));
    this.drawNow();
    this.note(`state ${restored.runMs}`);
    this.changed();
    return null;
  }

  // ---------------------------------------------------------------------------------------------
  // The tests' hook: the same engine on a virtual clock, run as `rks trace` runs it.

  makeTestHook() {
    const player = this;
    return {
      // Runs the loaded scenario again from its load, on a virtual clock from startMs, one slice
      // of `statements` per 10 ms tick, until it ends or the clock reaches atMs; the canvas then
      // shows the window as it is. keys: [[ms, virtualKey, down], ...]. Gives the ticks run and
      // whether it ended.
      async runVirtual({ startMs = 1000, atMs, keys = [], seed = 1, statements = 200000000 }) {
        player.playing = false;
        player.paused = false;
        player.virtual = startMs;
        player.changed();
        await player.beforeLoad();
        const e = player.engine;
        e.init(player.optionBits());
        e.seed(seed);
        const result = await player.loadFrom(player.source, player.name);
        if (!result.loaded) return { loaded: false };
        e.start();
        e.repaintPending();
        const events = [...keys].sort((a, b) => a[0] - b[0]);
        let next = 0;
        let ended = false;
        let k = 0;
        while (!ended && startMs + kTickMs * k < atMs) {
          ++k;
          player.virtual = startMs + kTickMs * k;
          while (next < events.length && events[next][0] <= player.virtual) {
            e.key(events[next][1], events[next][2]);
            ++next;
          }
          ended = e.runSlice(statements) === SliceEnd.ended;
        }
        player.drawNow();
        return { loaded: true, ticks: k, ended, end: e.runEnd() };
      },
      // Back to the player's own clock (the run is stopped; Play starts it again).
      realClock() {
        player.virtual = null;
        player.changed();
      },
      canvasPixels() {
        return Array.from(player.context2d.getImageData(0, 0, player.canvas.width, player.canvas.height).data);
      },
      pixel(x, y) {
        return Array.from(player.context2d.getImageData(x, y, 1, 1).data.slice(0, 3));
      },
      get state() {
        return {
          name: player.name,
          loaded: player.loaded,
          playing: player.playing,
          paused: player.paused,
          hiddenPause: player.hiddenPause,
          scale: player.scale,
          width: player.canvas.width,
          height: player.canvas.height,
          audible: player.wave.audible,
          audioRunning: player.wave.live, // the audio context runs (it rests while idle)
          sounds: player.wave.started.slice(),
          log: player.log.slice(),
          keys: player.keys.slice(),
          firstFrameMs: player.firstFrameMs,
          presentedAt: player.presentedAt,
          runStartedAt: player.runStartedAt,
          // The scripts' clock in the run, and how far it is behind the real one (ms).
          runMs: player.now() - player.runStart,
          behindMs: player.runClock.behind(),
          timer: scheduled.has(player),
          // The page's timer callbacks so far, and whether it sleeps to the end of a wait.
          timerCallbacks,
          sleeping: sleepTimer !== 0,
          memoryBytes: player.engine.memoryBytes(),
          loadNotes: player.loadReport?.notes.slice() ?? [],
        };
      },
    };
  }
}

customElements.define('rkora-player', RkoraPlayer);
