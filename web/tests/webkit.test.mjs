// The page in WebKit (WebKitGTK's MiniBrowser through WebKitWebDriver), the engine of Safari: it
// plays the demo pixel for pixel, takes real key presses, keeps time in front, pauses while its
// window is really hidden (minimised: headless Chromium never hides a page), offers the
// full-page mode where fullscreen is missing, and fits a narrow window.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../serve.mjs';
import { withBanks } from './scenario.mjs';
import { findWebKit, launchWebKit } from './webdriver.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const web = process.env.RKORA_WEB_BUILD ?? join(root, 'build/web');
const { defaultRun, surfaceAt } = await import(join(web, 'rks.mjs'));
const demo = readFileSync(join(web, 'site/demo.rks'));

const fixtures = {
  // Red while Space is held, black otherwise.
  'keys.rks': withBanks(
    '#1 wsize0,0,320,200 {=KS,1 box0,0,320,200,249 } else { box0,0,320,200,0 } disp0 tc1 jmp1'),
  // Five scenes of 30 ticks, each on a time base of its own: late for good if it falls behind.
  'scenes.rks': withBanks('wsize0,0,320,200 [l5 +@1,1 box0,0,320,200,@1 tc disp30 ] \\'),
};

let site;
let server;
let origin;
let wk;

before(async () => {
  const found = findWebKit();
  assert.ok(found, 'no WebKitWebDriver with a MiniBrowser: install webkit2gtk-driver (scripts/install-deps does)');
  site = mkdtempSync(join(tmpdir(), 'rkora-webkit-'));
  cpSync(join(web, 'site'), site, { recursive: true });
  mkdirSync(join(site, 'fixtures'));
  for (const [name, bytes] of Object.entries(fixtures)) writeFileSync(join(site, 'fixtures', name), bytes);
  server = await serve(site, 0);
  origin = `http://127.0.0.1:${server.address().port}`;
  wk = await launchWebKit(found);
});

after(async () => {
  await wk?.close();
  server?.close();
  if (site) rmSync(site, { recursive: true, force: true });
});

async function open(query) {
  await wk.rect({ width: 1024, height: 768 });
  await wk.go(`${origin}/${query}`);
  await wk.waitFor('return document.body.dataset.ready === "true"', { what: 'the page to be ready' });
}

const state = () => wk.run('return window.rkoraTest.state');

// The canvas as RGB, carried as base64 (a plain array of a picture's bytes is slow to carry).
async function canvasRgb() {
  const text = await wk.run(`
    const rgba = window.rkoraTest.canvasPixels();
    let s = '';
    for (let i = 0; i < rgba.length; i += 4) s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return btoa(s);`);
  return Buffer.from(text, 'base64');
}

// The real time from the run's start to its end less its virtual length (ms).
async function lateness() {
  await wk.waitFor('return !window.rkoraTest.state.playing', { timeout: 20000, what: 'the end of the run' });
  const { log, runStartedAt } = await state();
  const end = log.findLast((e) => e.what.startsWith('end')).t;
  const virtual = await wk.run('return window.rkoraTest.runVirtual({ atMs: 60000 })');
  assert.ok(virtual.ended);
  return end - runStartedAt - virtual.ticks * 10;
}

test('WebKit plays the demo, and at a virtual moment the canvas equals the engine window', async () => {
  await open('?file=demo.rks');
  assert.equal(await wk.run('return document.title'), 'R-WinKORA');
  await wk.waitFor('return window.rkoraTest.state.playing && window.rkoraTest.state.firstFrameMs !== null',
    { what: 'the first frame' });
  for (const atMs of [1500, 9000]) {
    assert.ok((await wk.run('return window.rkoraTest.runVirtual({ atMs: arguments[0] })', atMs)).loaded);
    const want = await surfaceAt('demo.rks', demo, defaultRun(), atMs);
    const s = await state();
    assert.deepEqual([s.width, s.height], [want.width, want.height]);
    assert.ok((await canvasRgb()).equals(Buffer.from(want.rgb)), `pixels at ${atMs} ms`);
  }
});

test('in WebKit a real key press reaches the script, and the run keeps time in front', async () => {
  await open('?file=fixtures/keys.rks');
  await wk.waitFor('return window.rkoraTest.state.playing', { what: 'the run' });
  await wk.keys([['down', '\uE00D']]);
  await wk.waitFor('return window.rkoraTest.pixel(5, 5)[0] === 255', { what: 'red while Space is down' });
  await wk.keys([['up', '\uE00D']]);
  await wk.waitFor('return window.rkoraTest.pixel(5, 5)[0] === 0', { what: 'black once Space is up' });
  await wk.releaseKeys();

  await open('?file=fixtures/scenes.rks');
  const late = await lateness();
  assert.ok(Math.abs(late) < 200, `in front: ${late.toFixed(0)} ms late`);
});

test('in WebKit a minimised window pauses the run, which goes on where it was when shown', async () => {
  await open('?file=fixtures/scenes.rks');
  await wk.run(`
    window.shownAgain = null;
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) window.hiddenAt = performance.now();
      else window.shownAgain = performance.now() - window.hiddenAt;
    });`);
  await wk.waitFor('return window.rkoraTest.state.runMs >= 500', { what: 'half a second of the run' });
  await wk.minimize();
  await wk.waitFor('return document.hidden && window.rkoraTest.state.hiddenPause', { what: 'the pause while hidden' });
  const held = (await state()).runMs;
  // Hidden for at least a second of real time, whatever the machine's load.
  await wk.waitFor('return performance.now() - window.hiddenAt > 1000', { what: 'a second hidden' });
  assert.equal((await state()).runMs, held, 'the clock stands still while hidden');
  await wk.rect({ width: 1024, height: 768 });
  const hiddenFor = await wk.waitFor('return window.shownAgain', { what: 'the window shown again' });
  const late = await lateness();
  assert.ok(Math.abs(late - hiddenFor) < 200, `${late.toFixed(0)} ms late after ${hiddenFor.toFixed(0)} ms hidden`);
});

test('in WebKit without fullscreen the page offers its full-page mode; a narrow window fits', async () => {
  await open('?file=demo.rks');
  // Safari on an iPhone has no fullscreen for elements.
  await wk.run(`Object.defineProperty(document, 'fullscreenEnabled', { configurable: true, get: () => false });`);
  await wk.click('#fullscreen');
  assert.ok(await wk.run('return document.body.classList.contains("fullpage")'));
  const stage = await wk.run('const r = document.getElementById("stage").getBoundingClientRect(); return [r.width, r.height, innerWidth, innerHeight]');
  assert.ok(Math.abs(stage[0] - stage[2]) < 1 && Math.abs(stage[1] - stage[3]) < 1, `the stage ${stage}`);
  await wk.click('#exit-fullpage');
  assert.equal(await wk.run('return document.body.classList.contains("fullpage")'), false);

  // As narrow as the browser's window goes (WebKitGTK keeps it a little over 400 px).
  await wk.rect({ width: 390, height: 844 });
  await wk.waitFor('return innerWidth < 500', { what: 'the narrow window' });
  const misplaced = await wk.run(`
    const out = [];
    if (document.documentElement.scrollWidth > innerWidth) out.push('page ' + document.documentElement.scrollWidth + ' wide');
    for (const e of document.querySelectorAll('button, input, label')) {
      const r = e.getBoundingClientRect();
      if (r.width === 0 || getComputedStyle(e).visibility === 'hidden') continue;
      if (r.left < 0 || r.right > innerWidth + 0.5) out.push(e.outerHTML.slice(0, 60) + ' ' + r.left + '..' + r.right);
    }
    return out;`);
  assert.deepEqual(misplaced, []);
  writeFileSync(join(tmpdir(), 'rkora-webkit-narrow.png'), await wk.screenshot());
});
