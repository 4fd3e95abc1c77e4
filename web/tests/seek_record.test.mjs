// Moving through a run and reproducing it, in headless Chromium: the position bar lands where
// the headless run (`rks render`) is at that moment, recordings made in the page replay in the
// native `rks trace` with every state hash matching and the other way round, and saved states
// are kept per scenario file.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../serve.mjs';
import { launchChromium } from './browser.mjs';
import { withBanks } from './scenario.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const web = process.env.RKORA_WEB_BUILD ?? join(root, 'build/web');
const rks = process.env.RKS_NATIVE ?? join(root, 'build/dev/tools/rks');
const { defaultRun, surfaceAt } = await import(join(web, 'rks.mjs'));
const demo = readFileSync(join(web, 'site/demo.rks'));
// Counts the ticks Space is held in @1 and shows it: its state hashes follow the keys.
const counter = withBanks('#1 wsize0,0,320,200 {=KS,1 +@1,1 box0,0,320,200,249 } else { box0,0,320,200,@1 } disp0 tc1 jmp1');

let server;
let browser;
let origin;
let scratch;

before(async () => {
  server = await serve(join(web, 'site'), 0);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
  scratch = mkdtempSync(join(tmpdir(), 'rkora-seek-'));
  writeFileSync(join(scratch, 'counter.rks'), counter);
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function openPage(query = '', device = { viewport: { width: 1024, height: 768 } }) {
  const context = await browser.newContext({ ...device, serviceWorkers: 'block', acceptDownloads: true });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  return page;
}

async function canvasRgb(page) {
  const rgba = await page.evaluate(() => window.rkoraTest.canvasPixels());
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4) {
    rgb[j++] = rgba[i];
    rgb[j++] = rgba[i + 1];
    rgb[j++] = rgba[i + 2];
  }
  return rgb;
}

// Opens `bytes` as the file `name` in the page's player (as a drop would).
const openBytes = (page, name, bytes) =>
  page.evaluate(([n, data]) => document.getElementById('player').load(new File([new Uint8Array(data)], n), n),
    [name, Array.from(bytes)]);

test('the position bar seeks the demo to what the headless run shows there, and play goes on', async () => {
  const page = await openPage();
  await page.waitForFunction(() => document.getElementById('player').timeline.ended);
  const duration = await page.evaluate(() => document.getElementById('player').duration);
  assert.ok(duration > 20000 && duration < 40000, `the demo's length: ${duration}`);
  // Paused, so that what the window shows stays put while it is compared.
  await page.evaluate(() => document.getElementById('player').pause());
  const position = page.locator('rkora-player #position');
  assert.equal(await position.getAttribute('name'), 'Position');
  // Forward and back, on and between seek points, each by the bar's own input.
  for (const at of [12340, 3000, 27990, 450, 9000, 16005]) {
    await position.evaluate((input, ms) => {
      input.value = String(ms);
      input.dispatchEvent(new Event('input'));
      input.dispatchEvent(new Event('change'));
    }, at);
    const landed = await page.evaluate(() => document.getElementById('player').time);
    assert.equal(landed, Math.ceil(at / 10) * 10);
    const want = await surfaceAt('demo.rks', demo, defaultRun(), 1000 + at);
    assert.ok((await canvasRgb(page)).equals(Buffer.from(want.rgb)), `the window at ${at} ms`);
  }
  // Back 5 s and Forward 5 s; then the run plays on from where it is.
  await page.locator('rkora-player #back').click();
  assert.equal(await page.evaluate(() => document.getElementById('player').time), 11010);
  await page.locator('rkora-player #forward').click();
  assert.equal(await page.evaluate(() => document.getElementById('player').time), 16010);
  await page.evaluate(() => document.getElementById('player').play());
  await page.waitForFunction(() => document.getElementById('player').time > 16400);
  assert.ok((await page.evaluate(() => window.rkoraTest.state)).playing);
  // Its recording, seeks and all, replays from the start in rks trace.
  const recorded = await page.evaluate(async () =>
    Array.from(new Uint8Array(await document.getElementById('player').recording().arrayBuffer())));
  writeFileSync(join(scratch, 'seeks.rkrec'), Buffer.from(recorded));
  const replayed = spawnSync(rks, ['trace', join(web, 'site/demo.rks'), '--replay', join(scratch, 'seeks.rkrec')],
    { encoding: 'utf8' });
  assert.equal(replayed.status, 0, replayed.stderr);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a recording made in the page replays in rks trace with every hash matching, and back', async () => {
  const page = await openPage('?file=');
  await openBytes(page, 'counter.rks', counter);
  await page.locator('rkora-player').focus();
  // Space down and up at random moments of a run of more than two seconds.
  let at = 0;
  let seed = 1234;
  for (let i = 0; i < 8; ++i) {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    at += 120 + (seed % 200);
    await page.waitForFunction((ms) => document.getElementById('player').time >= ms, at);
    if (i % 2 === 0) await page.keyboard.down('Space');
    else await page.keyboard.up('Space');
  }
  await page.waitForFunction(() => document.getElementById('player').time >= 2300);
  const recorded = await page.evaluate(async () =>
    Array.from(new Uint8Array(await document.getElementById('player').recording().arrayBuffer())));
  const recording = join(scratch, 'page.rkrec');
  writeFileSync(recording, Buffer.from(recorded));
  const replayed = spawnSync(rks, ['trace', join(scratch, 'counter.rks'), '--replay', recording], { encoding: 'utf8' });
  assert.equal(replayed.status, 0, replayed.stderr);
  assert.ok(!/parts from/.test(replayed.stderr), replayed.stderr);
  // The counter counted the held ticks in the native replay too.
  assert.match(replayed.stdout, /"ev":"end"/);

  // Recorded by rks trace, played back in the page: the replay ends without a mismatch.
  const native = join(scratch, 'native.rkrec');
  const made = spawnSync(rks, ['trace', join(scratch, 'counter.rks'), '--record', native, '--max-ms', '2200',
    '--keys', '300+space,700-space,1300+space,1500-space'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const result = await page.evaluate(async (bytes) => {
    const p = document.getElementById('player');
    const ended = new Promise((done) => p.addEventListener('replayend', (e) => done(e.detail), { once: true }));
    if (!(await p.replay(new Uint8Array(bytes)))) return 'refused';
    return ended;
  }, Array.from(readFileSync(native)));
  assert.deepEqual(result, { mismatch: null });

  // A recording of another scenario file is refused, saying so.
  await openBytes(page, 'demo.rks', demo);
  const refused = await page.evaluate(async (bytes) => {
    const p = document.getElementById('player');
    return [await p.replay(new Uint8Array(bytes)), p.shadowRoot.getElementById('error-text').textContent];
  }, Array.from(readFileSync(native)));
  assert.equal(refused[0], false);
  assert.match(refused[1], /another scenario file/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('saved states are kept by scenario, exported and imported; one of another file is refused', async () => {
  const page = await openPage();
  await page.waitForFunction(() => document.getElementById('player').timeline.ended);
  await page.evaluate(() => {
    const p = document.getElementById('player');
    p.pause();
    p.seek(7000);
  });
  await page.click('#states-button');
  await page.click('#save-state');
  await page.waitForFunction(() => document.getElementById('states-list').dataset.count === '1');
  const download = page.waitForEvent('download');
  await page.locator('#states-list button', { hasText: 'Export' }).click();
  const file = await (await download).path();
  assert.match((await download).suggestedFilename(), /^demo-7s\.rkstate$/);
  // Later, loading the saved state brings the run back to 7 s.
  await page.evaluate(() => document.getElementById('player').seek(20000));
  await page.locator('#states-list .state-load').click();
  await page.waitForFunction(() => document.getElementById('player').time === 7000);
  assert.match(await page.textContent('#status'), /State at 0:07\.0 loaded/);

  // Another file lists none of the demo's, and refuses the demo's state from a file.
  await openBytes(page, 'counter.rks', counter);
  await page.waitForFunction(() => document.getElementById('states-list').dataset.count === '0');
  await page.setInputFiles('#state-file', file);
  await page.waitForFunction(() =>
    document.getElementById('player').shadowRoot.getElementById('error-box').open);
  const text = await page.evaluate(() => document.getElementById('player').shadowRoot.getElementById('error-text').textContent);
  assert.match(text, /another scenario file/);
  assert.equal(await page.evaluate(() => document.getElementById('states-list').dataset.count), '0');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
