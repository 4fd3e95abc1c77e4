#!/usr/bin/env node
// How long loading a large scenario holds the page's main thread at a time, in headless Chromium
// (a benchmark: nothing here passes or fails):
//   node bench/web/load_block.mjs [SITE] [--sizes 10,100,250]
// For each size (MiB) a scenario of one script and a sound bank of 1 MiB clips is written, served
// beside the site (SITE, default build/web/site) and opened in <rkora-player> by its address. The
// figures: the whole load, the longest task of the main thread during it (PerformanceObserver
// "longtask", until the position bar's background run has loaded the file too), and the
// engine's load over the bytes already in its memory: in all, and its longest call (the load
// proper, or a step that fills the clips).
import { mkdtempSync, openSync, rmSync, writeSync, closeSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { serve } from '../../web/serve.mjs';
import { findChromium } from '../../web/tests/browser.mjs';

const { chromium } = createRequire(new URL('../../web/package.json', import.meta.url))('playwright-core');

const args = process.argv.slice(2);
const sizesAt = args.indexOf('--sizes');
const sizes = sizesAt >= 0 ? args.splice(sizesAt, 2)[1].split(',').map(Number) : [10, 100, 250];
const site = resolve(args[0] ?? 'build/web/site');

const u16 = (v) => Buffer.from([v & 0xff, (v >> 8) & 0xff]);
const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };

// A scenario of about `mib` MiB: a script that waits, and a sound bank of 1 MiB clips.
function writeScenario(path, mib) {
  const text = 'RKORA 1 0\r\n.\r\nsounds.pkn\r\n.\r\n.\r\nt6000 \\';
  const clip = Buffer.alloc(1 << 20, 0x10);
  const clipHeader = Buffer.concat([Buffer.from([0]), Buffer.alloc(18), u32(clip.length)]);
  const bankHeader = Buffer.concat([Buffer.from('PKN'), Buffer.alloc(37)]);
  const clips = Math.max(1, mib);
  const bankLength = bankHeader.length + clips * (clipHeader.length + clip.length);
  const fd = openSync(path, 'w');
  writeSync(fd, Buffer.concat([Buffer.from('RKS\0\0\0\0\0'), u16(text.length), Buffer.from(text, 'latin1'),
    u32(bankLength), bankHeader]));
  for (let i = 0; i < clips; ++i) {
    writeSync(fd, clipHeader);
    writeSync(fd, clip);
  }
  closeSync(fd);
}

const folder = mkdtempSync(join(tmpdir(), 'rkora-load-block-'));
for (const mib of sizes) writeScenario(join(folder, `big${mib}.rks`), mib);
const server = await serve(site, 0);
const files = await serve(folder, 0);
const browser = await chromium.launch({ executablePath: findChromium(), args: ['--disable-gpu'] });
for (const mib of sizes) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?file=`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  const result = await page.evaluate(async (url) => {
    const player = document.getElementById('player');
    const tasks = [];
    const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: 'longtask' });
    // The engine's own load calls, timed where they are made.
    let engineMs = 0;
    let longestCallMs = 0;
    const loadPlaced = player.engine.constructor.prototype.loadPlaced;
    player.engine.constructor.prototype.loadPlaced = async function timed(...a) {
      const exports = this.exports;
      const timedCall = (call) => (...args) => {
        const at = performance.now();
        try {
          return call(...args);
        } finally {
          const ms = performance.now() - at;
          engineMs += ms;
          longestCallMs = Math.max(longestCallMs, ms);
        }
      };
      this.exports = { ...exports, rk_load_hashed: timedCall(exports.rk_load_hashed),
        rk_fill_clips: timedCall(exports.rk_fill_clips) };
      try {
        return await loadPlaced.apply(this, a);
      } finally {
        this.exports = exports;
      }
    };
    player.setAttribute('autoplay', 'off');
    const at = performance.now();
    const loaded = await player.load(url);
    const totalMs = performance.now() - at;
    // The position bar's background run loads the file too, into an engine of its own.
    const until = performance.now() + 30000;
    while (player.timeline.engine === null && performance.now() < until) {
      await new Promise((done) => setTimeout(done, 20));
    }
    const timeline = player.timeline.engine !== null;
    await new Promise((done) => setTimeout(done, 100));
    observer.disconnect();
    return { loaded, totalMs, engineMs, longestCallMs, timeline, longest: Math.max(0, ...tasks) };
  }, `http://127.0.0.1:${files.address().port}/big${mib}.rks`);
  console.log(`${String(mib).padStart(4)} MiB: loaded ${result.loaded}, whole load ${result.totalMs.toFixed(0)} ms, ` +
    `longest main-thread task ${result.longest.toFixed(0)} ms (background load too: ${result.timeline}), the engine's load ${result.engineMs.toFixed(0)} ms ` +
    `(its longest call ${result.longestCallMs.toFixed(0)} ms)`);
  await page.close();
}
await browser.close();
server.close();
files.close();
rmSync(folder, { recursive: true, force: true });
