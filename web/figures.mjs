#!/usr/bin/env node
// The browser player's figures, on this machine, in headless Chromium (not a test: nothing here
// passes or fails):
//   node web/figures.mjs [SITE] [GALLERY_SITE]
// SITE (default build/web/site): what <rkora-player> downloads (JS and wasm, gzipped), the time
// until 20 players on one page are ready, and the first frame of the page, cold (an empty cache)
// and warm (the same browser again). GALLERY_SITE (a site of `rks gallery`): the time until its
// index answers a search, and its size.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

import { serve } from './serve.mjs';
import { launchChromium } from './tests/browser.mjs';

const site = resolve(process.argv[2] ?? 'build/web/site');
const gallery = process.argv[3] ? resolve(process.argv[3]) : null;
const offline = JSON.parse(readFileSync(join(site, 'offline.json'), 'utf8'));
let gzipped = 0;
for (const name of offline.component) gzipped += gzipSync(readFileSync(join(site, name)), { level: 9 }).length;
console.log(`component download (${offline.component.length} files, gzip -9): ${(gzipped / 1024).toFixed(1)} KiB`);

const server = await serve(site, 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const other = mkdtempSync(join(tmpdir(), 'rkora-figures-'));
writeFileSync(join(other, 'twenty.html'), `<!doctype html><script type="module" src="${origin}/rkora-player.js"></script>
${Array.from({ length: 20 }, () => `<rkora-player src="${origin}/demo.rks" style="width:240px"></rkora-player>`).join('\n')}`);
const otherServer = await serve(other, 0);
const browser = await launchChromium();

const allReady = () => new Promise((done) => {
  const check = () => {
    const players = [...document.querySelectorAll('rkora-player')];
    if (players.length === 20 && players.every((p) => p.ready)) done(performance.now());
    else setTimeout(check, 5);
  };
  check();
});
for (const round of ['cold', 'warm']) {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${otherServer.address().port}/twenty.html`);
  const ms = await page.evaluate(allReady);
  const responsive = await page.evaluate(() => new Promise((done) => {
    const at = performance.now();
    setTimeout(() => done(performance.now() - at), 0);
  }));
  console.log(`20 players ready (${round === 'cold' ? 'a new browser context' : 'again'}): ${ms.toFixed(0)} ms after navigation; a timer then answers in ${responsive.toFixed(1)} ms`);
  if (round === 'cold') await context.close();
  else await context.close();
}

const context = await browser.newContext({ serviceWorkers: 'allow' });
const page = await context.newPage();
for (const round of ['cold', 'warm (the service worker answering)']) {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.rkoraTest?.state.firstFrameMs != null);
  const ms = await page.evaluate(() => window.rkoraTest.state.firstFrameMs);
  console.log(`the page's first frame, ${round}: ${ms.toFixed(0)} ms after navigation`);
  await page.evaluate(async () => {
    while (navigator.serviceWorker.controller === null) await new Promise((r) => setTimeout(r, 20));
  });
}
await context.close();

if (gallery !== null) {
  const galleryServer = await serve(gallery, 0);
  const g = await browser.newContext({ serviceWorkers: 'block' });
  const index = await g.newPage();
  await index.goto(`http://127.0.0.1:${galleryServer.address().port}/`);
  await index.waitForFunction(() => document.body.dataset.ready === 'true');
  const ready = await index.evaluate(() => performance.now());
  const search = await index.evaluate(() => {
    const at = performance.now();
    const input = document.getElementById('search');
    input.value = 'night kenji';
    input.dispatchEvent(new Event('input'));
    return [performance.now() - at, document.getElementById('count').textContent];
  });
  let bytes = 0;
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const info = statSync(path);
      if (info.isDirectory()) walk(path);
      else bytes += info.size;
    }
  };
  walk(gallery);
  console.log(`gallery index interactive: ${ready.toFixed(0)} ms after navigation; a search answers in ${search[0].toFixed(1)} ms (${search[1]}); site ${(bytes / 1e6).toFixed(2)} MB`);
  await g.close();
  galleryServer.close();
}
await browser.close();
server.close();
otherServer.close();
rmSync(other, { recursive: true, force: true });
