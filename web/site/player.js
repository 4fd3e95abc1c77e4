// The site's page: the player (<rkora-player>, rkora-player.js) with the desktop player's
// toolbar around it. One scenario at a time from a file picker, a drop anywhere on the page,
// the system's file manager (the installed app's file handling, through the Launch Queue), the
// recent files or ?file=URL (with &args= for the script's switches); Play, Stop, Pause and
// Advance one tick; the options, the volume and the page's own settings kept in localStorage as
// the desktop keeps them in its INI file; Copy link for a scenario opened from an address.
// window.rkoraTest is the player's test hook, with the page's settings.
import './rkora-player.js';
import { RecentFiles } from './recent_files.js';
import { SavedStates } from './saved_states.js';
import { build, version } from './version.js';

const kStorageKey = 'rkora.options'; // { stretch, skipFrame } as in the INI file's OPTIONS
const kPageStorageKey = 'rkora.page'; // the page's own settings (below)

const $ = (id) => document.getElementById(id);
const player = $('player');
const coarsePointer = () => window.matchMedia('(pointer: coarse)').matches;
const recent = new RecentFiles();
const states = new SavedStates();

const settings = {
  options: { stretch: false, skipFrame: false, debug: false },
  page: { volume: 1, muted: false, background: false, tapSpace: null, showKeys: null, fit: false },
};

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
  settings.options.stretch = stored.stretch === true;
  settings.options.skipFrame = stored.skipFrame === true;
  const page = readStored(kPageStorageKey);
  const p = settings.page;
  if (typeof page.volume === 'number' && page.volume >= 0 && page.volume <= 1) p.volume = page.volume;
  p.muted = page.muted === true;
  p.background = page.background === true;
  p.tapSpace = typeof page.tapSpace === 'boolean' ? page.tapSpace : null;
  p.showKeys = typeof page.showKeys === 'boolean' ? page.showKeys : null;
  p.fit = page.fit === true;
}

function storeSettings() {
  const { stretch, skipFrame } = settings.options;
  store(kStorageKey, { stretch, skipFrame });
  store(kPageStorageKey, settings.page);
}

// On by default on a touch screen, until the user says otherwise.
const tapSpace = () => settings.page.tapSpace ?? coarsePointer();
const showKeys = () => settings.page.showKeys ?? coarsePointer();

const onOff = (value) => (value === null ? null : value ? 'on' : 'off');

function setAttribute(name, value) {
  if (value === null || value === false) player.removeAttribute(name);
  else player.setAttribute(name, value === true ? '' : String(value));
}

// The settings onto the player's attributes.
function applySettings() {
  const { options, page } = settings;
  setAttribute('stretch', options.stretch);
  setAttribute('skip-frames', options.skipFrame);
  setAttribute('debug', options.debug);
  setAttribute('volume', page.volume);
  setAttribute('muted', page.muted);
  setAttribute('background', page.background);
  setAttribute('tap-space', onOff(page.tapSpace));
  setAttribute('keys', onOff(page.showKeys));
  setAttribute('scale', page.fit ? 'fit' : null);
}

function setOption(name, on) {
  settings.options[name] = on;
  storeSettings(); // the debug view is not kept, as on the desktop
  applySettings();
}

function setPageSetting(name, value) {
  settings.page[name] = value;
  storeSettings();
  applySettings();
}

// ---------------------------------------------------------------------------------------------
// The toolbar follows the player.

function updateCommands() {
  const sounding = player.sounding;
  $('play').disabled = !(player.loaded && !player.playing);
  // Stop also silences a sound that goes on after the run has ended.
  $('stop').disabled = !(player.playing || sounding);
  $('pause').disabled = !player.playing;
  $('pause').textContent = player.paused ? 'Continue' : 'Pause';
  $('step').disabled = !(player.playing && player.paused);
  $('screenshot').disabled = !player.loaded;
  $('copy-link').disabled = player.name === '';
  $('save-recording').disabled = !player.loaded;
  $('save-state').disabled = !player.playing;
  $('import-state').disabled = !player.loaded;
  $('stretch').checked = settings.options.stretch;
  $('skip').checked = settings.options.skipFrame;
  $('debug').checked = settings.options.debug;
  $('background').checked = settings.page.background;
  $('tap-space').checked = tapSpace();
  $('show-keys').checked = showKeys();
  $('fit').checked = settings.page.fit;
  $('fit-label').hidden = !player.fitUseful && !settings.page.fit;
  $('volume').value = String(Math.round(settings.page.volume * 100));
  $('mute').checked = settings.page.muted;
  $('sound-hint').hidden = player.audible;
  const doing = player.paused ? 'paused' : player.playing ? 'playing' : player.loaded ? 'stopped' : 'not loaded';
  if (!statusHeld) {
    $('status').textContent = player.name === '' ? 'Open a scenario, or drop one anywhere on the page.' : `${player.name}: ${doing}`;
  }
}

// A message in the status line that stays until the player's state next changes its words.
let statusHeld = false;
let heldWords = '';
function say(text) {
  statusHeld = true;
  heldWords = text;
  $('status').textContent = text;
  setTimeout(() => {
    if (heldWords !== text) return;
    statusHeld = false;
    updateCommands();
  }, 6000);
}

async function screenshot() {
  if (!player.loaded) return;
  const base = player.name.replace(/\.[^.]*$/, '') || 'rkora';
  const name = `${base}-${(player.time / 1000).toFixed(2).replace('.', 's')}.png`;
  const blob = await player.screenshot();
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

// ---------------------------------------------------------------------------------------------
// Opening: files of this device go into Recent (their bytes kept, keyed by their SHA-256).

// Several files at once: a recording plays back on the scenario opened with it, or on the one
// loaded; a scenario alone plays.
async function openFiles(files) {
  const recording = files.find((f) => /\.rkrec$/i.test(f.name));
  const scenario = files.find((f) => f !== recording);
  if (recording === undefined) {
    if (scenario) await openFile(scenario);
    return;
  }
  if (scenario === undefined && !player.loaded) {
    say('Open the recording together with its scenario (.rks).');
    return;
  }
  if (await player.replay(recording, scenario ?? null, scenario?.name)) say(`Playing back ${recording.name}`);
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

const baseName = () => player.name.replace(/\.[^.]*$/, '') || 'rkora';
const runTime = (ms) => `${Math.floor(ms / 60000)}:${(Math.floor(ms / 100) / 10 % 60).toFixed(1).padStart(4, '0')}`;

// Saved states, kept by the scenario's SHA-256.
async function showStates() {
  let list = [];
  try {
    if (player.loaded) list = await states.list(player.scenarioSha256);
  } catch {
    // no IndexedDB: no saved states
  }
  $('states-list').replaceChildren(...list.map((entry) => {
    const item = document.createElement('li');
    const button = (text, title, action) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.title = title;
      b.addEventListener('click', action);
      return b;
    };
    const label = `${runTime(entry.time)}`;
    const load = button(label, `Load the state at ${label}, saved ${new Date(entry.savedAt).toLocaleString()}`, async () => {
      const state = await states.get(entry.id);
      if (state !== null && (await player.restoreState(state.bytes)) === null) say(`State at ${label} loaded`);
    });
    load.className = 'state-load';
    const exported = button('Export', `Save the state at ${label} as a file`, async () => {
      const state = await states.get(entry.id);
      if (state !== null) download(new Blob([state.bytes]), `${baseName()}-${Math.round(entry.time / 1000)}s.rkstate`);
    });
    const remove = button('\u00d7', `Remove the state at ${label}`, async () => {
      await states.remove(entry.id);
      await showStates();
    });
    remove.setAttribute('aria-label', remove.title);
    item.append(load, exported, remove);
    return item;
  }));
  $('states-list').dataset.count = String(list.length);
}

async function saveState() {
  const state = player.saveState();
  if (state === null) return;
  await states.add({ ...state, name: player.name });
  say(`State at ${runTime(state.time)} saved`);
  await showStates();
}

// A state from a file is kept only when it belongs to the loaded scenario (the engine checks
// the SHA-256 it carries, and says so when it does not).
async function importState(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if ((await player.restoreState(bytes)) !== null) return;
  await states.add({ bytes, time: player.time, sha256: player.scenarioSha256, name: player.name });
  say(`${file.name} loaded and kept`);
  await showStates();
}

async function openFile(file) {
  await player.load(file, file.name);
  if (player.name === file.name) {
    await recent.remember(file.name, file).catch(() => {});
    await showRecent();
  }
}

function openUrl(url) {
  return player.load(url);
}

// The link that plays the scenario on this page: its address relative to the page when it is
// of the same site, with the switches.
function shareLink() {
  const page = new URL(location.pathname, location.origin);
  const file = new URL(player.sourceUrl);
  let where = file.href;
  if (file.origin === page.origin) {
    const folder = page.pathname.replace(/[^/]*$/, '');
    where = file.pathname.startsWith(folder) ? file.pathname.slice(folder.length) : file.pathname;
    where += file.search;
  }
  const params = new URLSearchParams({ file: where });
  const args = player.getAttribute('args') ?? '';
  if (args !== '') params.set('args', args);
  return `${page.href}?${params}`;
}

async function copyLink() {
  if (player.sourceUrl === null) {
    say(`${player.name} is a file on this device: put it on a web server to share a link to it.`);
    return;
  }
  const link = shareLink();
  $('copy-link').dataset.link = link;
  try {
    await navigator.clipboard.writeText(link);
    say(`Link copied: ${link}`);
  } catch {
    say(`Link: ${link}`);
  }
}

async function showRecent() {
  let files = [];
  try {
    files = await recent.list();
  } catch {
    // no IndexedDB (a private window of some browsers): no recent files
  }
  $('recent-list').replaceChildren(...files.map((entry) => {
    const item = document.createElement('li');
    const open = document.createElement('button');
    open.type = 'button';
    open.className = 'recent-open';
    open.textContent = entry.name;
    open.title = `${entry.name}, ${Math.ceil(entry.size / 1024)} KiB, opened ${new Date(entry.openedAt).toLocaleString()}`;
    open.addEventListener('click', async () => {
      const bytes = await recent.bytes(entry.hash);
      if (bytes !== null) openFile(new File([bytes], entry.name));
    });
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'recent-remove';
    remove.textContent = '\u00d7';
    remove.title = `Remove ${entry.name} from Recent`;
    remove.setAttribute('aria-label', remove.title);
    remove.addEventListener('click', async () => {
      await recent.remove(entry.hash);
      await showRecent();
    });
    item.append(open, remove);
    return item;
  }));
  $('recent-clear').disabled = files.length === 0;
  $('recent-list').dataset.count = String(files.length);
}

// ---------------------------------------------------------------------------------------------
// The page's input: its buttons, a drop anywhere, the Launch Queue of the installed app.

function wireInput() {
  player.addEventListener('statechange', updateCommands);
  window.addEventListener('pointerdown', () => player.unlockSound());

  // Buttons give the focus back at once, so that keys go on reaching the script.
  for (const button of document.querySelectorAll('#bar button')) {
    button.addEventListener('click', () => button.blur());
  }
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', () => {
    const files = [...$('file').files];
    $('file').value = '';
    openFiles(files);
  });
  $('save-recording').addEventListener('click', () => download(player.recording(), `${baseName()}.rkrec`));
  $('open-recording').addEventListener('click', () => $('recording-file').click());
  $('recording-file').addEventListener('change', () => {
    const files = [...$('recording-file').files];
    $('recording-file').value = '';
    openFiles(files);
  });
  $('states-button').addEventListener('click', async () => {
    const open = $('states').hidden;
    if (open) await showStates();
    $('states').hidden = !open;
    $('states-button').setAttribute('aria-expanded', String(open));
  });
  $('save-state').addEventListener('click', saveState);
  $('import-state').addEventListener('click', () => $('state-file').click());
  $('state-file').addEventListener('change', () => {
    const file = $('state-file').files[0];
    $('state-file').value = '';
    if (file) importState(file);
  });
  player.addEventListener('load', () => {
    if (!$('states').hidden) showStates();
  });
  $('play').addEventListener('click', () => player.play());
  $('stop').addEventListener('click', () => player.stop());
  $('pause').addEventListener('click', () => (player.paused ? player.play() : player.pause()));
  $('step').addEventListener('click', () => player.step());
  $('screenshot').addEventListener('click', screenshot);
  $('copy-link').addEventListener('click', copyLink);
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
  $('recent-button').addEventListener('click', async () => {
    const open = $('recent').hidden;
    if (open) await showRecent();
    $('recent').hidden = !open;
    $('recent-button').setAttribute('aria-expanded', String(open));
  });
  $('recent-clear').addEventListener('click', async () => {
    await recent.clear();
    await showRecent();
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('exit-fullpage').addEventListener('click', () => setFullPage(false));
  $('about').addEventListener('click', () => $('about-box').showModal());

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
    player.unlockSound();
    openFiles([...(e.dataTransfer?.files ?? [])]);
  });

  // The installed app opens .rks files from the system's file manager (the manifest's
  // file_handlers): they come through the Launch Queue.
  if ('launchQueue' in window) {
    window.launchQueue.setConsumer(async (params) => {
      const handle = params.files?.[0];
      if (handle) openFile(await handle.getFile());
    });
  }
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
  player.layout();
}

// The player's test hook, with the page's settings.
const testHook = {
  runVirtual: (options) => player.testHook.runVirtual(options),
  realClock: () => player.testHook.realClock(),
  canvasPixels: () => player.testHook.canvasPixels(),
  pixel: (x, y) => player.testHook.pixel(x, y),
  get state() {
    return { ...player.testHook.state, options: { ...settings.options }, page: { ...settings.page } };
  },
};

// ---------------------------------------------------------------------------------------------
// Start-up

async function main() {
  $('about-version').textContent = `Version ${version}(Build ${build})`;
  player.recorderName = `R-WinKORA page ${version}(Build ${build})`;
  readStoredSettings();
  const params = new URLSearchParams(location.search);
  const args = (params.get('args') ?? '').split(/\s+/).filter((a) => a !== '').join(' ');
  if (args !== '') player.setAttribute('args', args);
  applySettings();
  await player.whenEngine();
  wireInput();
  window.rkoraTest = testHook;
  updateCommands();
  showRecent();
  // Without ?file= the page plays the demo it carries; ?file= with nothing after it, nothing.
  const file = params.get('file') ?? 'demo.rks';
  if (file !== '') await openUrl(file);
  document.body.dataset.ready = 'true';
  // The app shell and the scenarios opened from an address are kept for offline use.
  navigator.serviceWorker?.register('sw.js').catch(() => {});
}

main().catch((error) => {
  $('status').textContent = `The player could not start: ${error.message}`;
  console.error(error);
});
