// A small W3C WebDriver client for the WebKit tests: WebKitGTK's WebKitWebDriver driving its
// MiniBrowser, on the display of the environment or on an Xvfb of its own. WebKit is the engine
// of Safari, which Playwright's Chromium cannot stand in for.
import { spawn, spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { createServer } from 'node:net';

function onPath(name) {
  const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : null;
}

// The driver and the browser it starts, or null when WebKitGTK's driver is not installed.
export function findWebKit() {
  const driver = process.env.RKORA_WEBKIT_DRIVER ?? onPath('WebKitWebDriver');
  if (!driver) return null;
  for (const lib of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    let names = [];
    try {
      names = readdirSync(lib).filter((n) => /^webkit2gtk-4\.\d$/.test(n)).sort().reverse();
    } catch {
      continue;
    }
    for (const n of names) {
      const browser = `${lib}/${n}/MiniBrowser`;
      if (spawnSync('test', ['-x', browser]).status === 0) return { driver, browser };
    }
  }
  return null;
}

function freePort() {
  return new Promise((done, fail) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
    s.on('error', fail);
  });
}

// An X display: the environment's, or an Xvfb started here (its number read from -displayfd).
async function display() {
  if (process.env.DISPLAY) return { name: process.env.DISPLAY, stop: () => {} };
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((done, fail) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) done(text.trim());
    });
    xvfb.on('exit', (code) => fail(new Error(`Xvfb ended (${code}) before it gave a display`)));
    xvfb.on('error', fail);
  });
  return { name: `:${number}`, stop: () => xvfb.kill() };
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function launchWebKit({ driver, browser }) {
  const screen = await display();
  const port = await freePort();
  const process_ = spawn(driver, [`--port=${port}`], {
    env: { ...process.env, DISPLAY: screen.name }, stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, path, body) {
    const r = await fetch(base + path, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await r.json();
    if (value?.error) throw new Error(`${method} ${path}: ${value.error}: ${value.message}`);
    return value;
  }
  // The driver listens a moment after it starts.
  for (let tries = 0; ; ++tries) {
    try {
      if ((await call('GET', '/status')).ready) break;
    } catch (e) {
      if (tries > 200) throw e;
    }
    await sleep(25);
  }
  const session = await call('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: browser, args: ['--automation'] } } },
  });
  const at = (path) => `/session/${session.sessionId}${path}`;
  const wk = {
    version: session.capabilities.browserVersion,
    go: (url) => call('POST', at('/url'), { url }),
    // Runs a function body in the page (with `arguments`), giving what it returns.
    run: (body, ...args) => call('POST', at('/execute/sync'), { script: body, args }),
    async waitFor(body, { timeout = 10000, what = body } = {}, ...args) {
      const until = Date.now() + timeout;
      for (;;) {
        const value = await wk.run(body, ...args);
        if (value) return value;
        if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
        await sleep(20);
      }
    },
    rect: (r) => (r ? call('POST', at('/window/rect'), r) : call('GET', at('/window/rect'))),
    minimize: () => call('POST', at('/window/minimize'), {}),
    click: async (selector) => {
      const element = await call('POST', at('/element'), { using: 'css selector', value: selector });
      return call('POST', at(`/element/${Object.values(element)[0]}/click`), {});
    },
    // Key actions as a person types them: [['down', key], ['up', key], ...] with WebDriver's key
    // values (a character, or '\uE00D' for Space).
    keys: (steps) => call('POST', at('/actions'), {
      actions: [{ type: 'key', id: 'keyboard', actions: steps.map(([kind, value]) => ({ type: `key${kind[0].toUpperCase()}${kind.slice(1)}`, value })) }],
    }),
    releaseKeys: () => call('DELETE', at('/actions')),
    screenshot: async () => Buffer.from(await call('GET', at('/screenshot')), 'base64'),
    async close() {
      await call('DELETE', at('')).catch(() => {});
      process_.kill();
      screen.stop();
    },
  };
  return wk;
}
