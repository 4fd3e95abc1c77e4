// The browser player in a real browser: headless Chromium driven by playwright-core, the site of
// build/web/site served on localhost. Chromium is found on PATH, or named by RKORA_CHROMIUM.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../serve.mjs';
import { launchChromium } from './browser.mjs';
import { imageBank, scenario, script, soundBank, withBanks } from './scenario.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const web = process.env.RKORA_WEB_BUILD ?? join(root, 'build/web');
const { defaultRun, surfaceAt, traceLines } = await import(join(web, 'rks.mjs'));
const demo = readFileSync(join(web, 'site/demo.rks'));

// Scenarios the tests serve under /fixtures/ (views set, so that what they draw is seen).
const kRed = [255, 0, 0];
const fixtures = {
  // Red while Space is held, black otherwise.
  'keys.rks': withBanks(
    '#1 wsize0,0,320,200 {=KS,1 box0,0,320,200,249 } else { box0,0,320,200,0 } disp0 tc1 jmp1'),
  // A clip at the opening rate, then at 8000 samples a second, then looping.
  'sound.rks': withBanks('pcm0 t30 rate8000 pcm0 t60 pcml0 t6000 \\', [new Array(1654).fill(0x10)]),
  // Red when the command line holds the switch /x.
  'switch.rks': withBanks('wsize0,0,320,200 {=Ox,1 box0,0,320,200,249 } disp0 t600 \\'),
  // Never waits: the page must stay responsive.
  'busy.rks': withBanks('[ +@1,1 ]'),
  // Never waits, and each pass ORs 600 rows of 20000 bytes and presents.
  'costly.rks': withBanks('#1 +@1,1 orm1,0,0,0,20000,600 disp0 jmp1'),
  // Five scenes of 30 ticks, each on a time base of its own ("tc"): a run that falls behind and
  // restarts the time base late ends late for good; one in step ends after 150 ticks.
  'scenes.rks': withBanks('wsize0,0,320,200 [l5 +@1,1 box0,0,320,200,@1 tc disp30 ] \\'),
  // Three clips one after the other, each waited for.
  'clips.rks': withBanks('pcm0 pwt0 pcm1 pwt0 pcm0 pwt0 \\', [new Array(3308).fill(0x10), new Array(1654).fill(0x20)]),
  // Red for good once Space has been seen down.
  'latch.rks': withBanks('wsize0,0,320,200 #1 jmp=KS,1 2 t1c jmp1 #2 box0,0,320,200,249 disp0 t6000 \\'),
  // Red, then a wait of three seconds, then black for a moment.
  'long_wait.rks': withBanks('wsize0,0,320,200 box0,0,320,200,249 disp0 t180 box0,0,320,200,0 disp0 t6 \\'),
  'not_rks.rks': Uint8Array.from([0x52, 0x4b, 0x58, 0, 0, 0, 0, 0, 0, 0]),
  'cut_demo.rks': demo.subarray(0, 200),
  'not_kora.rks': scenario('HELLO 1 0\r\n.\r\n.\r\n.\r\n\\'),
  'bad_pictures.rks': scenario(script(['a.nak'], '\\'), [Uint8Array.from([...imageBank()].map((b, i) => (i === 0 ? 0x58 : b)))]),
  'bad_sounds.rks': scenario(script(['a.pkn'], '\\'), [Uint8Array.from([...soundBank()].map((b, i) => (i === 0 ? 0x58 : b)))]),
};

let server;
let browser;
let origin;

before(async () => {
  server = await serve(join(web, 'site'), 0);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function openPage(query = '?file=', device = { viewport: { width: 1024, height: 768 } }) {
  // The service worker would answer the fixtures' requests before the routes could.
  const context = await browser.newContext({ ...device, serviceWorkers: 'block' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route('**/fixtures/*', (route) => {
    const name = decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop());
    if (!(name in fixtures)) return route.fulfill({ status: 404, body: 'Not found' });
    return route.fulfill({ status: 200, body: Buffer.from(fixtures[name]), contentType: 'application/octet-stream' });
  });
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  page.errors = errors;
  return page;
}

const state = (page) => page.evaluate(() => window.rkoraTest.state);
const pixel = (page, x, y) =>
  page.evaluate(([px, py]) => window.rkoraTest.pixel(px, py), [x, y]);

// Drops a file on the page as a person would from a file manager.
async function drop(page, name, bytes) {
  await page.evaluate(([fileName, data]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, [name, Array.from(bytes)]);
  // The page reads the file first: the load comes a moment later.
  await page.waitForFunction((fileName) => window.rkoraTest.state.name === fileName, name);
}

async function canvasRgb(page) {
  const rgba = await page.evaluate(() => window.rkoraTest.canvasPixels());
  const rgb = new Uint8Array((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4) {
    rgb[j++] = rgba[i];
    rgb[j++] = rgba[i + 1];
    rgb[j++] = rgba[i + 2];
  }
  return rgb;
}

test('the page plays the demo: a title, frames that change, the canvas scaled whole', async () => {
  const page = await openPage('');
  assert.equal(await page.title(), 'R-WinKORA');
  const s = await state(page);
  assert.equal(s.name, 'demo.rks');
  assert.ok(s.loaded && s.playing);
  // The demo fades in from black: its first frames are black, the later ones are not.
  await page.waitForFunction(() => window.rkoraTest.state.firstFrameMs !== null);
  await page.waitForFunction(() => window.rkoraTest.canvasPixels().some((v, i) => i % 4 !== 3 && v !== 0));
  const first = await canvasRgb(page);
  await page.waitForFunction((at) => window.rkoraTest.state.presentedAt > at + 500,
    (await state(page)).presentedAt);
  const later = await canvasRgb(page);
  assert.notDeepEqual(later, first);
  // The canvas is the window at its own size, shown at a whole-number scale.
  const box = await page.locator('#window').boundingBox();
  assert.equal(box.width / s.width, Math.round(box.width / s.width));
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
  assert.equal((await page.request.get(`${origin}/favicon.ico`)).status(), 200);
  assert.ok(page.errors.length === 0, page.errors.join('\n'));
  await page.context().close();
});

test('on a virtual clock the canvas equals the engine window at that moment', async () => {
  const page = await openPage('');
  for (const [atMs, options] of [[1500, ''], [4200, ''], [9000, ''], [3000, 'stretch']]) {
    if (options === 'stretch' && !(await state(page)).options.stretch) await page.click('#stretch');
    const ran = await page.evaluate((at) => window.rkoraTest.runVirtual({ atMs: at }), atMs);
    assert.ok(ran.loaded);
    const want = await surfaceAt('demo.rks', demo, { ...defaultRun(), options }, atMs);
    const s = await state(page);
    assert.deepEqual([s.width, s.height], [want.width, want.height], `size at ${atMs}`);
    assert.ok(Buffer.from(await canvasRgb(page)).equals(Buffer.from(want.rgb)), `pixels at ${atMs} ${options}`);
  }
  await page.context().close();
});

test('a dropped file plays, and keys reach the script until the page loses focus', async () => {
  const page = await openPage();
  await drop(page, 'keys.rks', fixtures['keys.rks']);
  const s = await state(page);
  assert.equal(s.name, 'keys.rks');
  assert.ok(s.loaded && s.playing);
  await page.waitForTimeout(100);
  assert.deepEqual(await pixel(page, 5, 5), [0, 0, 0]);
  await page.keyboard.down('Space');
  await page.waitForFunction(() => window.rkoraTest.pixel(5, 5)[0] === 255);
  assert.deepEqual(await pixel(page, 5, 5), kRed);
  // Leaving the page lets every key go, although no key-up came.
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.waitForFunction(() => window.rkoraTest.pixel(5, 5)[0] === 0);
  await page.keyboard.up('Space');
  // Space went to the script, not to a button: nothing was pressed by it.
  assert.ok((await state(page)).playing);
  await page.context().close();
});

test('?file= plays a hosted scenario with the switches of &args=', async () => {
  const page = await openPage(`?file=fixtures/switch.rks&args=${encodeURIComponent('/x  -t3')}`);
  assert.equal((await state(page)).name, 'switch.rks');
  await page.waitForTimeout(150);
  assert.deepEqual(await pixel(page, 5, 5), kRed);
  await page.evaluate(() => window.rkoraTest.runVirtual({ atMs: 1500 }));
  const want = await surfaceAt('switch.rks', fixtures['switch.rks'], { ...defaultRun(), scriptArgs: ['/x', '-t3'] }, 1500);
  assert.ok(Buffer.from(await canvasRgb(page)).equals(Buffer.from(want.rgb)));
  await page.context().close();
});

test('a file that does not load shows each of its error boxes, exactly', async () => {
  const seen = new Set();
  const cases = [['missing.rks', 'url'], ['not_rks.rks', 'drop'], ['not_kora.rks', 'url'],
    ['bad_pictures.rks', 'drop'], ['bad_sounds.rks', 'drop'], ['cut_demo.rks', 'drop']];
  for (const [name, how] of cases) {
    const page = await openPage(how === 'url' ? `?file=fixtures/${name}` : '?file=');
    if (how === 'drop') await drop(page, name, fixtures[name]);
    const native = await traceLines(name, fixtures[name] ?? null, defaultRun());
    const { messages } = JSON.parse(native.stdout.split('\n')[0]);
    assert.ok(messages.length > 0, name);
    for (const [text, caption] of messages) {
      seen.add(`${text} (${caption})`);
      await page.waitForSelector('#error-box[open]');
      assert.equal(await page.textContent('#error-text'), text, name);
      assert.equal(await page.textContent('#error-caption'), caption, name);
      await page.click('#error-box button');
    }
    await page.waitForSelector('#error-box:not([open])', { state: 'attached' });
    const s = await state(page);
    assert.ok(!s.loaded && !s.playing, name);
    assert.ok(await page.isDisabled('#play'), name);
    await page.context().close();
  }
  // The loader's five texts, and the image bank's second box.
  assert.deepEqual([...seen].sort(), [
    'Incorrect data format detected. (NAK)',
    'Incorrect data format detected. (PKN)',
    'NAK Load Failure (load)',
    'Specified file is not exist. (Error)',
    'This file is not for R-KORA! (Error)',
    'This is not RKS file. (Error)',
  ]);
});

test('a damaged file that still loads plays, with a notice of what the loader repaired', async () => {
  const page = await openPage();
  const damaged = demo.subarray(0, 40000);
  await drop(page, 'damaged.rks', damaged);
  const s = await state(page);
  assert.ok(s.loaded && s.playing);
  const { stderr } = await traceLines('damaged.rks', damaged, { ...defaultRun(), maxMs: 10, diagnostics: true });
  const expected = stderr.split('\n').filter((l) => l.startsWith('damaged.rks: load: '))
    .map((l) => l.slice('damaged.rks: load: '.length));
  assert.ok(expected.length > 0);
  assert.deepEqual(s.loadNotes, expected);
  assert.ok(await page.isVisible('#load-notice'));
  assert.equal(await page.textContent('#load-notice-title'), 'damaged.rks loaded with repairs, and plays:');
  assert.deepEqual(await page.locator('#load-notice-lines li').allTextContents(), expected.slice(0, 8));
  await page.click('#load-notice-close');
  assert.ok(!(await page.isVisible('#load-notice')));
  assert.ok((await state(page)).playing, 'the run goes on');
  // A file that loads whole shows none.
  await drop(page, 'switch.rks', fixtures['switch.rks']);
  assert.ok(!(await page.isVisible('#load-notice')));
  await page.context().close();
});

test('sound starts after a gesture, each clip at its rate, and Stop silences it', async () => {
  const page = await openPage();
  // The hint shows only where the browser holds sound back until a gesture (headless Chromium
  // may not).
  assert.equal(await page.isVisible('#sound-hint'), !(await state(page)).audible);
  await page.mouse.click(500, 400);
  await page.waitForFunction(() => window.rkoraTest.state.audible);
  assert.ok(!(await page.isVisible('#sound-hint')));
  await drop(page, 'sound.rks', fixtures['sound.rks']);
  await page.waitForFunction(() => window.rkoraTest.state.sounds.length >= 3, null, { timeout: 5000 });
  const sounds = (await state(page)).sounds.map(({ rate, length, times }) => ({ rate, length, times }));
  assert.deepEqual(sounds.slice(0, 3), [
    { rate: 16540, length: 1654, times: 1 },
    { rate: 8000, length: 1654, times: 1 },
    { rate: 8000, length: 1654, times: 65535 },
  ]);
  assert.ok(!(await page.isDisabled('#stop')));
  await page.click('#stop');
  assert.ok(await page.isDisabled('#stop'));
  assert.equal(await page.evaluate(() => window.rkoraTest.state.playing), false);
  await page.context().close();
});

test('a script of costly statements that never waits leaves the page responsive', async () => {
  const page = await openPage();
  await drop(page, 'costly.rks', fixtures['costly.rks']);
  await page.waitForTimeout(200);
  assert.ok((await state(page)).playing);
  await page.click('#stop', { timeout: 3000 });
  assert.equal((await state(page)).playing, false);
  await page.context().close();
});

test('a script that never waits leaves the page responsive; the options are kept', async () => {
  const page = await openPage();
  await drop(page, 'busy.rks', fixtures['busy.rks']);
  await page.waitForTimeout(200);
  assert.ok((await state(page)).playing);
  await page.click('#stop');
  assert.equal((await state(page)).playing, false);
  await page.click('#play');
  assert.equal((await state(page)).playing, true);
  await page.click('#stretch');
  assert.deepEqual([(await state(page)).width, (await state(page)).height], [640, 400]);
  await page.click('#skip');
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  const s = await state(page);
  assert.deepEqual(s.options, { stretch: true, skipFrame: true, debug: false });
  assert.ok(await page.isChecked('#stretch'));
  assert.match(await page.textContent('#multitask-label'), /always on in a page/);
  await page.click('#about');
  assert.match(await page.textContent('#about-box'), /Version \d+\.\d+\(Build \d+\)/);
  await page.context().close();
});

// The page's visibility as a covering tab changes it (headless Chromium keeps every page visible).
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// Plays scenes.rks in real time with `during(page)` part way through; gives the real time from
// the run's start to its end, less the scenario's virtual length (ms).
async function lateness(page, during) {
  await page.evaluate(() => window.rkoraTest.realClock());
  const before = (await state(page)).runStartedAt;
  await drop(page, 'scenes.rks', fixtures['scenes.rks']);
  await page.waitForFunction((at) => window.rkoraTest.state.runStartedAt !== at &&
    window.rkoraTest.state.playing && window.rkoraTest.state.runMs >= 500, before);
  await during(page);
  await page.waitForFunction(() => !window.rkoraTest.state.playing, null, { timeout: 15000 });
  const { log, runStartedAt } = await state(page);
  const end = log.findLast((e) => e.what.startsWith('end')).t;
  const virtual = await page.evaluate(() => window.rkoraTest.runVirtual({ atMs: 60000 }));
  assert.ok(virtual.ended);
  return end - runStartedAt - virtual.ticks * 10;
}

test('the scripts keep time: in front, after a busy main thread, and covered', async () => {
  const page = await openPage();
  const near = (ms, want, what) => assert.ok(Math.abs(ms - want) < 200, `${what}: ${ms.toFixed(0)} ms late, want ${want}`);
  near(await lateness(page, async () => {}), 0, 'in front');
  // A main thread busy for 800 ms: the run catches up and ends on time.
  near(await lateness(page, (p) => p.evaluate(() => {
    const until = performance.now() + 800;
    while (performance.now() < until);
  })), 0, 'busy');
  // Covered for a second: the run pauses, with its sound, and goes on where it was.
  const coveredFor = (paused) => async (p) => {
    await setHidden(p, true);
    const s = await state(p);
    assert.ok(s.playing && s.hiddenPause === paused && s.timer === !paused, `hidden: ${JSON.stringify(s)}`);
    await p.waitForTimeout(1000);
    await setHidden(p, false);
  };
  const late = await lateness(page, coveredFor(true));
  assert.ok(late > 900 && late < 1300, `covered: ${late.toFixed(0)} ms late, want 1000`);
  // With "Keep playing in the background" it runs on while hidden, and ends on time.
  await page.click('#background');
  near(await lateness(page, coveredFor(false)), 0, 'kept playing');
  await page.context().close();
});

test('a long wait sleeps to its end instead of ticking, ends on time, and ESC ends it at once', async () => {
  const page = await openPage();
  await drop(page, 'long_wait.rks', fixtures['long_wait.rks']);
  await page.waitForFunction(() => window.rkoraTest.state.playing && window.rkoraTest.state.sleeping);
  const start = await state(page);
  await page.waitForFunction(() => !window.rkoraTest.state.playing, null, { timeout: 15000 });
  const s = await state(page);
  // Ticking every 10 ms would take 300 timer callbacks over the wait; sleeping to its end takes
  // a few (the start, the end, the short wait after it).
  const callbacks = s.timerCallbacks - start.timerCallbacks;
  assert.ok(callbacks < 30, `${callbacks} timer callbacks over a wait of 3 s`);
  const end = s.log.findLast((e) => e.what.startsWith('end')).t;
  const virtual = await page.evaluate(() => window.rkoraTest.runVirtual({ atMs: 60000 }));
  assert.ok(virtual.ended);
  const late = end - s.runStartedAt - virtual.ticks * 10;
  assert.ok(Math.abs(late) < 200, `the run ended ${late.toFixed(0)} ms late`);
  // A key wakes the sleeping page: ESC ends the wait long before its end.
  await page.evaluate(() => {
    window.rkoraTest.realClock();
    document.getElementById('player').play();
  });
  await page.waitForFunction(() => window.rkoraTest.state.sleeping && window.rkoraTest.state.runMs > 300);
  await page.keyboard.down('Escape');
  await page.waitForFunction(() => !window.rkoraTest.state.playing);
  await page.keyboard.up('Escape');
  const esc = (await state(page)).log.findLast((e) => e.what.startsWith('end'));
  assert.equal(esc.what, 'end 3');
  assert.ok(esc.run < 2000, `ESC ended the run at ${esc.run} ms`);
  await page.context().close();
});

test('Pause, Advance one tick and Continue; no timer while paused or idle; Screenshot', async () => {
  const page = await openPage();
  assert.equal((await state(page)).timer, false, 'an idle page runs no timer');
  await drop(page, 'scenes.rks', fixtures['scenes.rks']);
  await page.getByRole('button', { name: 'Pause' }).click();
  let s = await state(page);
  assert.ok(s.playing && s.paused && !s.timer);
  const held = s.runMs;
  await page.waitForTimeout(100);
  assert.equal((await state(page)).runMs, held, 'the clock stands still');
  await page.getByRole('button', { name: 'Advance one tick' }).click();
  assert.equal((await state(page)).runMs, held + 10);
  const download = page.waitForEvent('download');
  await page.click('#screenshot');
  assert.match((await download).suggestedFilename(), /^scenes-\d+s\d\d\.png$/);
  await page.getByRole('button', { name: 'Continue' }).click();
  s = await state(page);
  assert.ok(!s.paused && s.timer);
  await page.waitForFunction(() => !window.rkoraTest.state.playing, null, { timeout: 10000 });
  assert.equal((await state(page)).timer, false, 'no timer after the run');
  // Volume and Mute are kept.
  await page.fill('#volume', '40');
  await page.click('#mute');
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  assert.deepEqual([(await state(page)).page.volume, (await state(page)).page.muted], [0.4, true]);
  await page.context().close();
});

test('an idle or paused page runs no timer, no animation frame and no audio context', async () => {
  const page = await openPage('?file=fixtures/scenes.rks');
  // Counts the callbacks of timers and animation frames the site's own scripts asked for (not
  // the test driver's).
  await page.evaluate(() => {
    window.siteCallbacks = 0;
    const fromSite = () => (new Error().stack ?? '').includes(location.origin);
    for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
      const original = window[name].bind(window);
      window[name] = (callback, ...rest) => {
        if (!fromSite() || typeof callback !== 'function') return original(callback, ...rest);
        return original((...a) => {
          ++window.siteCallbacks;
          return callback(...a);
        }, ...rest);
      };
    }
  });
  const quiet = async (what) => {
    await page.waitForFunction(() => !window.rkoraTest.state.audioRunning);
    // What was asked for before the pause (the last frame's draw, a repaint) runs first: two
    // animation frames of the test's own, which a loaded machine may give late.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const before = await page.evaluate(() => window.siteCallbacks);
    await page.waitForTimeout(500); // a quiet period: nothing of the site's may run in it
    assert.equal(await page.evaluate(() => window.siteCallbacks), before, what);
  };
  await page.waitForFunction(() => window.rkoraTest.state.playing);
  await page.mouse.click(5, 5); // a gesture: sound is allowed, the context runs while playing
  await page.waitForFunction(() => window.rkoraTest.state.audioRunning);
  await page.evaluate(() => document.getElementById('player').pause());
  await quiet('paused');
  await page.evaluate(() => document.getElementById('player').play());
  await page.waitForFunction(() => window.siteCallbacks > 0 && window.rkoraTest.state.audioRunning);
  await page.evaluate(() => document.getElementById('player').stop());
  await quiet('stopped');
  await page.context().close();
});

test('keys reach the script only while loaded and without Ctrl, Alt or Meta', async () => {
  const page = await openPage();
  // Whether the page kept a key from the browser.
  const kept = (code, modifiers = {}) => page.evaluate(([c, m]) => {
    const e = new KeyboardEvent('keydown', { code: c, cancelable: true, bubbles: true, ...m });
    window.dispatchEvent(e);
    window.dispatchEvent(new KeyboardEvent('keyup', { code: c, bubbles: true }));
    return e.defaultPrevented;
  }, [code, modifiers]);
  assert.equal(await kept('Space'), false, 'nothing loaded');
  await drop(page, 'keys.rks', fixtures['keys.rks']);
  assert.equal(await kept('Space'), true);
  for (const [code, modifiers] of [['KeyR', { ctrlKey: true }], ['KeyL', { ctrlKey: true }],
    ['KeyF', { metaKey: true }], ['Space', { altKey: true }], ['F5', {}], ['KeyR', {}]]) {
    assert.equal(await kept(code, modifiers), false, `${code} ${JSON.stringify(modifiers)}`);
  }
  // Ctrl+Space does not reach the script.
  await page.keyboard.down('Control');
  await page.keyboard.down('Space');
  await page.waitForTimeout(100);
  assert.deepEqual(await pixel(page, 5, 5), [0, 0, 0]);
  await page.keyboard.up('Space');
  await page.keyboard.up('Control');
  await page.context().close();
});

test('on a phone: the picture the full width, every control on screen, the key bar and a tap', async () => {
  const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const page = await openPage('?file=fixtures/latch.rks', phone);
  const picture = await page.locator('#window').boundingBox();
  assert.ok(Math.abs(picture.width - 390) < 1, `the picture is ${picture.width} px wide`);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
  for (const button of await page.locator('button:visible, input:visible, label:visible').all()) {
    const box = await button.boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 390 && box.y >= 0 && box.y + box.height <= 844,
      `${await button.evaluate((e) => e.outerHTML.slice(0, 60))} at ${JSON.stringify(box)}`);
  }
  await page.click('#menu-button');
  assert.ok(await page.isVisible('#background'));
  const names = await page.locator('#keybar button').allTextContents();
  assert.deepEqual(names, ['Space', 'Enter', 'Esc']);
  await page.getByRole('button', { name: 'Space' }).tap();
  await page.waitForFunction(() => window.rkoraTest.canvasPixels()[0] === 255);
  // A tap on the picture presses Space as well.
  await page.getByRole('button', { name: 'Stop' }).tap();
  await page.getByRole('button', { name: 'Play' }).tap();
  await page.waitForFunction(() => window.rkoraTest.canvasPixels()[0] === 0);
  await page.touchscreen.tap(195, picture.y + picture.height / 2);
  await page.waitForFunction(() => window.rkoraTest.canvasPixels()[0] === 255);
  // A tap holds its key for two ticks of the run's clock, not of the real one: one made while the
  // run is paused, however long before it goes on, is seen.
  await page.getByRole('button', { name: 'Stop' }).tap();
  await page.getByRole('button', { name: 'Play' }).tap();
  await page.waitForFunction(() => window.rkoraTest.canvasPixels()[0] === 0);
  await page.evaluate(() => document.getElementById('player').pause());
  await page.getByRole('button', { name: 'Space' }).tap();
  const tapped = await page.evaluate(() => performance.now());
  await page.waitForFunction((at) => performance.now() - at > 100, tapped);
  await page.evaluate(() => document.getElementById('player').play());
  await page.waitForFunction(() => window.rkoraTest.canvasPixels()[0] === 255);
  await page.context().close();
});

test('consecutive clips follow each other on the audio clock without a gap', async () => {
  const page = await openPage();
  await page.mouse.click(500, 400);
  await page.waitForFunction(() => window.rkoraTest.state.audible);
  await drop(page, 'clips.rks', fixtures['clips.rks']);
  await page.waitForFunction(() => !window.rkoraTest.state.playing, null, { timeout: 5000 });
  const clips = (await state(page)).sounds;
  assert.equal(clips.length, 3);
  for (let i = 1; i < clips.length; ++i) {
    const gap = clips[i].at - (clips[i - 1].at + clips[i - 1].seconds);
    assert.ok(Math.abs(gap) < 1e-6, `gap ${gap * 1000} ms before clip ${i}: ${JSON.stringify(clips)}`);
  }
  await page.context().close();
});

test('a malformed ?file= says which parameter is wrong, and a file can still be opened', async () => {
  const page = await openPage('?file=http://[bad');
  await page.waitForSelector('#error-box[open]');
  assert.match(await page.textContent('#error-text'), /file=/);
  await page.click('#error-box button');
  await drop(page, 'keys.rks', fixtures['keys.rks']);
  assert.ok((await state(page)).playing);
  await page.context().close();
});
