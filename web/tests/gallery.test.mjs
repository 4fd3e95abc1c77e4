// `rks gallery` on a generated folder, and its site in Chromium: every file listed (the ones that
// do not load too, each named on stderr), the search and the tag filter narrowing, the sorts, a
// thumbnail equal to `rks render`'s frame at its moment, and an entry that plays when clicked.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../serve.mjs';
import { launchChromium, readPng } from './browser.mjs';
import { galleryName, gallerySidecar, writeGalleryFolder } from './gallery_folder.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const web = process.env.RKORA_WEB_BUILD ?? join(root, 'build/web');
const rks = process.env.RKS_NATIVE ?? join(root, 'build/dev/tools/rks');
const kCount = 24;
const broken = [...Array(kCount).keys()].filter((i) => i % 11 === 5);

let top;
let server;
let browser;
let origin;
let built;

before(async () => {
  top = mkdtempSync(join(tmpdir(), 'rkora-gallery-'));
  writeGalleryFolder(join(top, 'in'), kCount);
  built = spawnSync(rks, ['gallery', join(top, 'in'), '-o', join(top, 'site'), '--player', join(web, 'site'), '-q'],
    { encoding: 'utf8' });
  server = await serve(join(top, 'site'), 0);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (top) rmSync(top, { recursive: true, force: true });
});

test('rks gallery lists every file and names each that does not load', () => {
  assert.equal(built.status, 0, built.stderr);
  const lines = built.stderr.trim().split('\n');
  assert.deepEqual(lines, broken.map((i) =>
    `rks gallery: ${join(top, 'in', galleryName(i))}: does not load: This is not RKS file. (Error)`));
  const catalogue = JSON.parse(readFileSync(join(top, 'site/catalogue.json'), 'utf8'));
  assert.deepEqual(catalogue.map((e) => e.path).sort(), [...Array(kCount).keys()].map(galleryName).sort());
  const byPath = new Map(catalogue.map((e) => [e.path, e]));
  for (let i = 0; i < kCount; ++i) {
    const e = byPath.get(galleryName(i));
    const sidecar = gallerySidecar(i);
    assert.equal(e.title, sidecar?.title ?? galleryName(i).split('/').pop(), galleryName(i));
    assert.equal(e.state, broken.includes(i) ? 'fails' : 'plays', galleryName(i));
    // Every seventh waits for Space; the others end by themselves.
    if (!broken.includes(i)) assert.equal(e.lengthMs === null, i % 7 === 3, galleryName(i));
    if (i % 7 === 3) assert.ok(e.waitsForKeys);
  }
});

test('a thumbnail is rks render\'s frame at its moment, every other pixel', () => {
  const catalogue = JSON.parse(readFileSync(join(top, 'site/catalogue.json'), 'utf8'));
  for (const entry of catalogue.filter((e) => e.state === 'plays').slice(0, 3)) {
    const frames = join(top, `frames-${entry.thumb.replace(/\W/g, '')}`);
    const r = spawnSync(rks, ['render', join(top, 'in', entry.path), '-o', `${frames}/`, '-q',
      '--max-ms', String(entry.frameMs + 10)], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    // The window after the last presentation at that moment.
    const shown = readFileSync(join(frames, 'frames.txt'), 'utf8').split('\n')
      .filter((l) => l !== '' && !l.startsWith('#')).map((l) => l.split(' '))
      .filter(([, clock]) => Number(clock) === 1000 + entry.frameMs).pop();
    assert.ok(shown, `a frame at ${entry.frameMs} ms`);
    const frame = readPng(readFileSync(join(frames, shown[0])));
    const thumb = readPng(readFileSync(join(top, 'site', entry.thumb)));
    const k = Math.ceil(frame.width / 240);
    assert.deepEqual([thumb.width, thumb.height], [Math.floor(frame.width / k), Math.floor(frame.height / k)]);
    for (let y = 0; y < thumb.height; ++y) {
      for (let x = 0; x < thumb.width; ++x) {
        const a = (y * thumb.width + x) * 3;
        const b = (y * k * frame.width + x * k) * 3;
        assert.ok(thumb.rgb.subarray(a, a + 3).equals(frame.rgb.subarray(b, b + 3)), `${entry.path} at ${x},${y}`);
      }
    }
  }
});

test('the index lists every file; search narrows with every word; tags and sorts; a click plays', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, serviceWorkers: 'block' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  const shown = () => page.locator('.entry:visible .title').allTextContents();
  assert.equal((await shown()).length, kCount);
  assert.equal(await page.locator('.state.fails').count(), broken.length);
  const expect = (keep) => [...Array(kCount).keys()].filter(keep).length;
  const words = (i) => {
    const s = gallerySidecar(i);
    return s === null ? galleryName(i).split('/').pop() : [s.title, s.author, s.description, ...s.tags].join(' ');
  };
  await page.fill('#search', 'night');
  assert.equal((await shown()).length, expect((i) => /night/i.test(words(i))));
  await page.fill('#search', 'NIGHT  kenji');
  const both = expect((i) => /night/i.test(words(i)) && /kenji/i.test(words(i)));
  assert.ok(both > 0 && both < expect((i) => /night/i.test(words(i))));
  assert.equal((await shown()).length, both);
  await page.fill('#search', '');
  await page.selectOption('#tag', 'sea');
  assert.equal((await shown()).length, expect((i) => gallerySidecar(i)?.tags.includes('sea') ?? false));
  await page.selectOption('#tag', '');
  await page.selectOption('#sort', 'size');
  const catalogue = JSON.parse(readFileSync(join(top, 'site/catalogue.json'), 'utf8'));
  const sizes = await page.locator('.entry').evaluateAll((cards) => cards.map((c) => c.getAttribute('href')));
  const bySize = new Map(catalogue.map((e) => [`play.html?${new URLSearchParams({ file: `files/${e.path}` })}`, e.size]));
  const order = sizes.map((href) => bySize.get(href));
  assert.deepEqual(order, order.slice().sort((a, b) => a - b));
  // An entry opens its player page, which plays it.
  await page.fill('#search', 'Scene 1 by the sea');
  await page.locator('.entry', { has: page.locator('.title', { hasText: /^Scene 1 by the sea$/ }) }).click();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  await page.waitForFunction(() => document.getElementById('player').playing);
  assert.equal(await page.textContent('#title'), 'Scene 1 by the sea');
  assert.match(page.url(), /play\.html\?file=files%2Fscene0001\.rks$/);
  assert.deepEqual(errors, []);
  await context.close();
});
