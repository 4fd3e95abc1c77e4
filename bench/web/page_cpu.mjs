#!/usr/bin/env node
// What the browser player costs in CPU, on this machine, in headless Chromium (a benchmark:
// nothing here passes or fails):
//   node bench/web/page_cpu.mjs [SITE] [--seconds N] [--play-seconds N] [--only NAME,...]
// SITE (default build/web/site) is served on localhost. Each case runs in a browser of its own
// and is measured over the same span of time after it has settled; the CPU of every process of
// that browser (the browser, its renderers, the GPU and utility processes such as the audio
// service) is read from /proc, thread by thread (schedstat: nanoseconds on a CPU). The cases:
//   blank         a blank page: what the browser costs on its own
//   blank-timer   a blank page with a 10 ms timer that does nothing: what a page's timer costs
//   idle          the site with the demo loaded and stopped: nothing plays
//   playing       the site playing build/web/site/demo.rks from its start
// Our cost is a case less the blank page. Figures are % of one core.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { createRequire } from 'node:module';

import { serve } from '../../web/serve.mjs';
import { findChromium } from '../../web/tests/browser.mjs';

// playwright-core as web/ installs it (scripts/test-web: npm ci in web/).
const { chromium } = createRequire(new URL('../../web/package.json', import.meta.url))('playwright-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const value = args[at + 1];
  args.splice(at, 2);
  return value;
};
const seconds = Number(option('--seconds', '30'));
const playSeconds = Number(option('--play-seconds', '25'));
const only = option('--only', null)?.split(',') ?? null;
const site = resolve(args[0] ?? 'build/web/site');
const kSettleMs = 2000; // after a case is ready, before it is measured

// The blank pages, served beside the site.
const blankRoot = mkdtempSync(join(tmpdir(), 'rkora-page-cpu-'));
writeFileSync(join(blankRoot, 'blank.html'), '<!doctype html><title>blank</title>');
writeFileSync(join(blankRoot, 'blank-timer.html'),
  '<!doctype html><title>timer</title><script>setInterval(() => {}, 10);</script>');

// Every process below `rootPid`, by walking /proc's parent links.
function processTree(rootPid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([rootPid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return [...tree];
}

// The kind of a Chromium process from its command line: browser, renderer, gpu, audio, ...
function kindOf(pid) {
  try {
    // Chromium rewrites its children's titles: one string, arguments split by spaces.
    const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
    const type = command.find((a) => a.startsWith('--type='))?.slice(7);
    if (type === undefined) return command[0].endsWith('crashpad_handler') ? 'crashpad' : 'browser';
    if (type === 'utility') {
      const service = command.find((a) => a.startsWith('--utility-sub-type='))?.slice(19) ?? '';
      return service.includes('audio') ? 'audio' : 'utility';
    }
    return type === 'gpu-process' ? 'gpu' : type;
  } catch {
    return 'gone';
  }
}

// Nanoseconds on a CPU of every thread of `pid`.
function cpuNs(pid) {
  let ns = 0;
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      try {
        ns += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      } catch {
        // the thread ended
      }
    }
  } catch {
    // the process ended
  }
  return ns;
}

// CPU of every process of the browser so far, in ns, by process id.
function sample(rootPid) {
  const byPid = new Map();
  for (const pid of processTree(rootPid)) byPid.set(pid, cpuNs(pid));
  return { byPid, at: process.hrtime.bigint() };
}

// CPU between two samples, by kind, as % of one core; a process that started in between counts
// from 0, one that ended in between is left out (Chromium keeps its processes for a page's life).
function usage(before, after) {
  const wallNs = Number(after.at - before.at);
  const kinds = new Map();
  let total = 0;
  for (const [pid, ns] of after.byPid) {
    const used = ns - (before.byPid.get(pid) ?? 0);
    const kind = kindOf(pid);
    kinds.set(kind, (kinds.get(kind) ?? 0) + used);
    total += used;
  }
  const percent = (ns) => (100 * ns) / wallNs;
  return {
    total: percent(total),
    kinds: Object.fromEntries([...kinds].sort().map(([kind, ns]) => [kind, percent(ns)])),
    seconds: wallNs / 1e9,
  };
}

const server = await serve(site, 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const blankServer = await serve(blankRoot, 0);
const blankOrigin = `http://127.0.0.1:${blankServer.address().port}`;

const cases = [
  { name: 'blank', origin: blankOrigin, url: '/blank.html', ready: () => true, seconds },
  { name: 'blank-timer', origin: blankOrigin, url: '/blank-timer.html', ready: () => true, seconds },
  {
    name: 'idle',
    url: '/',
    // Loaded, then stopped before it ever plays further: nothing plays, nothing sounds.
    ready: () => {
      const s = window.rkoraTest?.state;
      if (!s?.loaded) return false;
      document.getElementById('player').stop();
      return !window.rkoraTest.state.playing && !window.rkoraTest.state.timer;
    },
    seconds,
  },
  {
    name: 'playing',
    url: '/',
    ready: () => window.rkoraTest?.state.playing === true && window.rkoraTest.state.presentedAt !== null,
    seconds: playSeconds,
    settleMs: 500,
    after: () => ({ playing: window.rkoraTest.state.playing, runMs: Math.round(window.rkoraTest.state.runMs) }),
  },
];

const launchArgs = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
const results = [];
for (const c of cases) {
  if (only !== null && !only.includes(c.name)) continue;
  const browserServer = await chromium.launchServer({ executablePath: findChromium(), args: launchArgs });
  const browser = await chromium.connect(browserServer.wsEndpoint());
  const page = await browser.newPage();
  await page.goto(`${c.origin ?? origin}${c.url}`);
  await page.waitForFunction(c.ready, null, { polling: 50, timeout: 60000 });
  await new Promise((done) => setTimeout(done, c.settleMs ?? kSettleMs));
  const rootPid = browserServer.process().pid;
  const before = sample(rootPid);
  await new Promise((done) => setTimeout(done, c.seconds * 1000));
  const after = sample(rootPid);
  const detail = c.after ? await page.evaluate(c.after) : null;
  const u = usage(before, after);
  results.push({ name: c.name, ...u, detail });
  const kinds = Object.entries(u.kinds).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', ');
  console.log(`${c.name.padEnd(12)} ${u.total.toFixed(2).padStart(6)} % of a core over ${u.seconds.toFixed(1)} s` +
    ` (${kinds})${detail ? ` ${JSON.stringify(detail)}` : ''}`);
  await browser.close();
  await browserServer.close();
}
const blank = results.find((r) => r.name === 'blank');
if (blank !== undefined) {
  for (const r of results) {
    if (r.name === 'blank') continue;
    console.log(`${r.name.padEnd(12)} beyond the blank page: ${(r.total - blank.total).toFixed(2)} % of a core`);
  }
}
server.close();
blankServer.close();
rmSync(blankRoot, { recursive: true, force: true });
