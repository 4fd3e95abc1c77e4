#!/usr/bin/env node
// The browser build's speed beside the native build's, in one run:
//   node bench/web/engine_speed.mjs [--native build/release/bench/web/web_engine_speed_native]
//        [--web build/web] [--repeats 7]
// - picture decoding (every picture of the demo, drawn again and again) and the interpreter (a
//   loop of variable statements), best of the repeats, as wasm/native speed ratios;
// - the size of the page's .wasm;
// - with Chromium on PATH (or RKORA_CHROMIUM): how long after it starts loading the page shows the
//   demo's first frame, served from localhost (best and median of five loads).
// Run it on an idle machine, pinned to one core for the native side: taskset -c 2 node ...
import { spawnSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const nativeExe = resolve(option('--native', 'build/release/bench/web/web_engine_speed_native'));
const web = resolve(option('--web', 'build/web'));
const repeats = Number(option('--repeats', '7'));
const demoPath = join(web, 'site/demo.rks');
const demo = readFileSync(demoPath);
const kRounds = 200;
const kStatements = 20000000;

function best(work) {
  let fastest = Infinity;
  for (let i = 0; i < repeats; ++i) {
    const start = performance.now();
    work();
    fastest = Math.min(fastest, performance.now() - start);
  }
  return fastest;
}

const { instance } = await WebAssembly.instantiate(readFileSync(join(web, 'web/bench.wasm')), {
  wasi_snapshot_preview1: new Proxy({}, { get: () => () => 0 }),
});
const x = instance.exports;
x._initialize();
const at = x.bench_alloc(demo.length);
new Uint8Array(x.memory.buffer, at, demo.length).set(demo);
const wasm = {
  pictures_ms: best(() => x.bench_draw_pictures(at, demo.length, kRounds)),
  statements_ms: best(() => x.bench_run_statements(kStatements)),
};

const run = spawnSync(nativeExe, [demoPath, String(kRounds), String(kStatements), String(repeats)], {
  encoding: 'utf8',
});
if (run.status !== 0) throw new Error(`${nativeExe}: ${run.stderr}`);
const native = JSON.parse(run.stdout);

const line = (what, n, w) =>
  console.log(`${what.padEnd(22)} native ${n.toFixed(1).padStart(8)} ms   wasm ${w.toFixed(1).padStart(8)} ms   wasm speed ${((100 * n) / w).toFixed(0)}% of native`);
line('picture decoding', native.pictures_ms, wasm.pictures_ms);
line('interpreter', native.statements_ms, wasm.statements_ms);
console.log(`rkora.wasm             ${(statSync(join(web, 'site/rkora.wasm')).size / 1024).toFixed(1)} KiB`);

// The first frame in a real browser.
const chromiumPath = process.env.RKORA_CHROMIUM ??
  spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).stdout.trim();
if (chromiumPath) {
  const { chromium } = await import(resolve('web/node_modules/playwright-core/index.mjs'));
  const { serve } = await import(resolve('web/serve.mjs'));
  const server = await serve(join(web, 'site'), 0);
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.rkoraTest?.state.firstFrameMs != null);
    times.push(await page.evaluate(() => window.rkoraTest.state.firstFrameMs));
    await context.close();
  }
  await browser.close();
  server.close();
  times.sort((a, b) => a - b);
  console.log(`first frame of the demo ${times[0].toFixed(0)} ms best, ${times[2].toFixed(0)} ms median, of 5 loads from localhost`);
}
