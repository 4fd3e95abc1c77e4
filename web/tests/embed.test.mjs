// <rkora-player> on pages of other sites, and the site's page as an installed app: several
// players on a page with no script of its own, the element's events and methods, twenty players,
// the manifest and the Launch Queue, offline after one visit, recent files, Copy link.
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../serve.mjs';
import { launchChromium } from './browser.mjs';
import { withBanks } from './scenario.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const web = process.env.RKORA_WEB_BUILD ?? join(root, 'build/web');

const fixtures = {
  // Red while Space is held, black otherwise.
  'keys.rks': withBanks('#1 wsize0,0,320,200 {=KS,1 box0,0,320,200,249 } else { box0,0,320,200,0 } disp0 tc1 jmp1'),
  // Red when the command line holds the switch /x.
  'switch.rks': withBanks('wsize0,0,320,200 {=Ox,1 box0,0,320,200,249 } disp0 t600 \\'),
  // Red at once, and ends after 300 ms.
  'short.rks': withBanks('wsize0,0,320,200 box0,0,320,200,249 disp0 t30 \\'),
};

let server;
let browser;
let origin;
let site;
// Another site, whose pages (in a subfolder) hold the players, beside the fixtures.
let otherSite;
let otherServer;
let elsewhere;

before(async () => {
  // The site, with the fixtures as files of its own (a service worker answers before routes).
  site = mkdtempSync(join(tmpdir(), 'rkora-embed-'));
  cpSync(join(web, 'site'), site, { recursive: true });
  mkdirSync(join(site, 'extra'));
  for (const [name, bytes] of Object.entries(fixtures)) writeFileSync(join(site, 'extra', name), bytes);
  server = await serve(site, 0);
  origin = `http://127.0.0.1:${server.address().port}`;
  otherSite = mkdtempSync(join(tmpdir(), 'rkora-elsewhere-'));
  mkdirSync(join(otherSite, 'embed'));
  for (const [name, bytes] of Object.entries(fixtures)) writeFileSync(join(otherSite, 'embed', name), bytes);
  otherServer = await serve(otherSite, 0);
  elsewhere = `http://127.0.0.1:${otherServer.address().port}/embed`;
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
  otherServer?.close();
  for (const folder of [site, otherSite]) if (folder) rmSync(folder, { recursive: true, force: true });
});

// Every event a player dispatches, in order, as window.seen: [id, type, detail].
const recordEvents = () => {
  window.seen = [];
  for (const type of ['ready', 'load', 'error', 'play', 'pause', 'ended']) {
    // On the document: a load event of an element never reaches the window.
    document.addEventListener(type, (e) => {
      if (e.target?.localName === 'rkora-player') window.seen.push([e.target.id, type, e.detail ?? null]);
    }, true);
  }
};

let pages = 0;
// A page of another site holding `body` (and the component from the player's site).
async function embeddingPage(body, { context: options = {} } = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, serviceWorkers: 'block', ...options });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.addInitScript(recordEvents);
  const name = `page${++pages}.html`;
  writeFileSync(join(otherSite, 'embed', name), `<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="${origin}/rkora-player.js"></script></head><body>${body}</body></html>`);
  await page.goto(`${elsewhere}/${name}`);
  return page;
}

const allReady = (page) => page.waitForFunction(() => {
  const players = [...document.querySelectorAll('rkora-player')];
  return players.length > 0 && players.every((p) => p.ready);
});
const pixelOf = (page, id) => page.evaluate((i) => document.getElementById(i).testHook.pixel(5, 5), id);

test('three players on a page of another site with no script of its own', async () => {
  const page = await embeddingPage(`
    <rkora-player id="a" src="keys.rks"></rkora-player>
    <rkora-player id="b" src="keys.rks" autoplay="off" controls></rkora-player>
    <rkora-player id="c" src="switch.rks" args="/x"></rkora-player>`);
  await allReady(page);
  const state = (id) => page.evaluate((i) => document.getElementById(i).testHook.state, id);
  assert.ok((await state('a')).playing);
  assert.ok(!(await state('b')).playing && (await state('b')).loaded);
  await page.waitForFunction(() => document.getElementById('c').testHook.pixel(5, 5)[0] === 255);
  // Each has its own engine: the switch reached only the third.
  assert.deepEqual(await pixelOf(page, 'a'), [0, 0, 0]);
  // The controls are the element's own; only the second has them.
  assert.equal(await page.locator('#b').getByRole('button', { name: 'Play' }).isVisible(), true);
  assert.equal(await page.locator('#a').getByRole('button', { name: 'Play' }).isVisible(), false);
  await page.locator('#b').getByRole('button', { name: 'Play' }).click();
  assert.ok((await state('b')).playing);
  // Only the focused player takes keys.
  await page.locator('#a').focus();
  await page.keyboard.down('Space');
  await page.waitForFunction(() => document.getElementById('a').testHook.pixel(5, 5)[0] === 255);
  assert.deepEqual(await pixelOf(page, 'b'), [0, 0, 0]);
  await page.keyboard.up('Space');
  // The shadow roots are open, the picture keeps its proportions in the page's flow.
  const box = await page.locator('#a canvas').boundingBox();
  assert.ok(Math.abs(box.width / box.height - 1.6) < 0.02, JSON.stringify(box));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('where the browser has no fullscreen for elements, Fullscreen covers the viewport', async () => {
  // As Safari on an iPhone: no element fullscreen at all.
  const page = await embeddingPage('<p>Text before</p><rkora-player id="p" src="keys.rks" controls></rkora-player>');
  await page.evaluate(() => {
    Object.defineProperty(document, 'fullscreenEnabled', { configurable: true, get: () => false });
    Element.prototype.requestFullscreen = undefined;
  });
  await allReady(page);
  const player = page.locator('#p');
  await player.getByRole('button', { name: 'Fullscreen' }).click();
  assert.ok(await page.evaluate(() => document.getElementById('p').hasAttribute('fullpage')));
  const box = await player.boundingBox();
  assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, 1024, 768]);
  // The picture grows into the space at a whole scale.
  const canvas = await player.locator('canvas').boundingBox();
  assert.ok(canvas.width >= 640, JSON.stringify(canvas));
  await player.getByRole('button', { name: 'Exit full page' }).click();
  assert.equal(await page.evaluate(() => document.getElementById('p').hasAttribute('fullpage')), false);
  assert.ok((await player.boundingBox()).y > 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the element\'s events, methods, properties and attributes', async () => {
  const page = await embeddingPage('<rkora-player id="p" src="short.rks" controls></rkora-player>');
  await page.waitForFunction(() => window.seen.some(([, type]) => type === 'ended'));
  const types = () => page.evaluate(() => window.seen.map(([, type]) => type));
  assert.deepEqual(await types(), ['load', 'ready', 'play', 'ended']);
  const events = await page.evaluate(() => window.seen);
  assert.deepEqual(events[0][2], { name: 'short.rks', loaded: true, notes: [], boxes: [] });
  assert.deepEqual(events[3][2], { reason: 'mark' });

  // play(), pause(), time standing still, play() again, stop().
  const p = (call) => page.evaluate(call);
  await p(() => document.getElementById('p').play());
  await page.waitForFunction(() => document.getElementById('p').time >= 50);
  await p(() => document.getElementById('p').pause());
  const held = await p(() => [document.getElementById('p').paused, document.getElementById('p').time]);
  assert.equal(held[0], true);
  await page.waitForTimeout(60); // the clock must stand still over some real time
  assert.equal(await p(() => document.getElementById('p').time), held[1]);
  await p(() => document.getElementById('p').play());
  assert.equal(await p(() => document.getElementById('p').paused), false);
  await p(() => document.getElementById('p').stop());
  assert.equal(await p(() => document.getElementById('p').playing), false);
  assert.deepEqual((await types()).slice(4), ['play', 'pause', 'play']);

  // load() from an ArrayBuffer that is no scenario: an error with the loader's box.
  await p(() => window.seen.splice(0));
  await p(() => document.getElementById('p').load(new Uint8Array([0x52, 0x4b, 0x58, 0, 0, 0, 0, 0, 0, 0]).buffer, 'bad.rks'));
  const [load, error] = await p(() => window.seen);
  assert.equal(load[1], 'load');
  assert.equal(load[2].loaded, false);
  assert.equal(error[1], 'error');
  assert.deepEqual(error[2].boxes, [{ text: 'This is not RKS file.', caption: 'Error' }]);
  assert.equal(await page.locator('#p').locator('#error-text').textContent(), 'This is not RKS file.');
  await page.locator('#p').locator('#error-box button').click();
  // load() from a Blob, and an attribute that takes effect at once.
  await page.evaluate(async (bytes) => {
    await document.getElementById('p').load(new Blob([new Uint8Array(bytes)]), 'keys.rks');
  }, Array.from(fixtures['keys.rks']));
  assert.equal(await p(() => document.getElementById('p').loadReport.loaded), true);
  await p(() => document.getElementById('p').setAttribute('stretch', ''));
  await page.waitForFunction(() => document.getElementById('p').testHook.state.width === 640);
  // screenshot(): a PNG of the window.
  const png = await p(async () => {
    const blob = await document.getElementById('p').screenshot();
    return [blob.type, Array.from(new Uint8Array(await blob.arrayBuffer()).slice(1, 4))];
  });
  assert.deepEqual(png, ['image/png', [0x50, 0x4e, 0x47]]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('twenty players on one page: each ready and playing, with an engine of its own', async () => {
  const players = Array.from({ length: 20 }, (_, i) =>
    `<rkora-player id="p${i}" src="${i % 2 ? 'switch.rks' : 'keys.rks'}" args="${i % 4 === 1 ? '/x' : ''}" style="width:200px"></rkora-player>`);
  const page = await embeddingPage(players.join('\n'));
  await allReady(page);
  const playing = await page.evaluate(() => [...document.querySelectorAll('rkora-player')].filter((p) => p.playing).length);
  assert.equal(playing, 20);
  // The page answers while they play.
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  await page.waitForFunction(() => document.getElementById('p1').testHook.pixel(5, 5)[0] === 255);
  assert.deepEqual(await pixelOf(page, 'p3'), [0, 0, 0]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// The site's own page, with its service worker unless `block`.
async function sitePage(query = '', { block = true, context = null } = {}) {
  context ??= await browser.newContext({ viewport: { width: 1024, height: 768 }, serviceWorkers: block ? 'block' : 'allow' });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  return page;
}

test('the manifest makes an app that opens .rks files; the Launch Queue hands them over', async () => {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  // The Launch Queue as the installed app sees it when the file manager opens a file.
  await context.addInitScript(() => {
    Object.defineProperty(window, 'launchQueue', {
      configurable: true,
      value: { setConsumer: (consumer) => (window.launchConsumer = consumer) },
    });
  });
  const page = await sitePage('?file=', { context });
  const href = await page.getAttribute('link[rel="manifest"]', 'href');
  const manifest = await (await page.request.get(`${origin}/${href}`)).json();
  assert.equal(manifest.name, 'R-WinKORA');
  assert.equal(manifest.display, 'standalone');
  for (const icon of manifest.icons) {
    const response = await page.request.get(`${origin}/${icon.src}`);
    assert.equal(response.headers()['content-type'], 'image/png', icon.src);
  }
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512'));
  const [handler] = manifest.file_handlers;
  assert.ok(Object.values(handler.accept).flat().includes('.rks'));
  assert.equal(new URL(handler.action, `${origin}/`).href, `${origin}/`);
  await page.evaluate(async (bytes) => {
    const file = new File([new Uint8Array(bytes)], 'keys.rks');
    await window.launchConsumer({ files: [{ kind: 'file', name: 'keys.rks', getFile: async () => file }] });
  }, Array.from(fixtures['keys.rks']));
  await page.waitForFunction(() => window.rkoraTest.state.name === 'keys.rks' && window.rkoraTest.state.playing);
  await context.close();
});

test('after one visit the page plays offline: the demo and a scenario opened from its address', async () => {
  const context = await browser.newContext({ serviceWorkers: 'allow' });
  const page = await sitePage('?file=extra/switch.rks&args=/x', { block: false, context });
  // Once the worker has kept the shell and the scenario.
  await page.evaluate(async () => {
    const kept = async () => navigator.serviceWorker.controller !== null &&
      (await caches.match('extra/switch.rks')) !== undefined && (await caches.match('rkora.wasm')) !== undefined;
    while (!(await kept())) await new Promise((resolve) => setTimeout(resolve, 50));
  });
  await context.setOffline(true);
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  await page.waitForFunction(() => window.rkoraTest.pixel(5, 5)[0] === 255);
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  const s = await page.evaluate(() => window.rkoraTest.state);
  assert.ok(s.name === 'demo.rks' && s.loaded && s.playing);
  assert.deepEqual(page.errors, []);
  await context.close();
});

async function drop(page, name, bytes) {
  await page.evaluate(([fileName, data]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, [name, Array.from(bytes)]);
  await page.waitForFunction((fileName) => window.rkoraTest.state.name === fileName, name);
}

test('recent files are kept across a reload, by their content, each removable, all clearable', async () => {
  const page = await sitePage('?file=');
  const recent = () => page.locator('#recent-list .recent-open').allTextContents();
  await drop(page, 'keys.rks', fixtures['keys.rks']);
  await drop(page, 'switch.rks', fixtures['switch.rks']);
  // The same bytes under another name are the same file.
  await drop(page, 'again.rks', fixtures['keys.rks']);
  await page.waitForFunction(() => document.getElementById('recent-list').dataset.count === '2');
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  await page.click('#recent-button');
  await page.waitForFunction(() => document.getElementById('recent-list').dataset.count === '2');
  assert.deepEqual(await recent(), ['again.rks', 'switch.rks']);
  await page.getByRole('button', { name: 'switch.rks', exact: true }).click();
  await page.waitForFunction(() => window.rkoraTest.state.name === 'switch.rks' && window.rkoraTest.state.playing);
  await page.getByRole('button', { name: 'Remove again.rks from Recent' }).click();
  await page.waitForFunction(() => document.getElementById('recent-list').dataset.count === '1');
  await page.click('#recent-clear');
  await page.waitForFunction(() => document.getElementById('recent-list').dataset.count === '0');
  await page.context().close();
});

test('Copy link gives ?file=&args= for a scenario from an address; a local file must be hosted', async () => {
  const page = await sitePage(`?file=extra/switch.rks&args=${encodeURIComponent('/x -t3')}`);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await page.click('#copy-link');
  await page.waitForFunction(() => document.getElementById('copy-link').dataset.link !== undefined);
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(link, `${origin}/?file=extra%2Fswitch.rks&args=%2Fx+-t3`);
  // The link plays the same.
  const other = await sitePage(link.slice(origin.length + 1));
  await other.waitForFunction(() => window.rkoraTest.pixel(5, 5)[0] === 255);
  await drop(page, 'keys.rks', fixtures['keys.rks']);
  await page.click('#copy-link');
  assert.match(await page.textContent('#status'), /keys\.rks is a file on this device: put it on a web server/);
  await other.context().close();
  await page.context().close();
});
