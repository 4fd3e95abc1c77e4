// The WebAssembly engine's trace (build/web/rks.mjs) against the native `rks trace`: the same
// lines, byte for byte, the same standard error and exit status, on the conformance scenarios,
// the demo, generated scenarios and files that fail to load, under several sets of options.
//
//   RKS_NATIVE=build/dev/tools/rks [RKORA_SCENARIOS=folder] node --test web/tests/
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { withBanks } from './scenario.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const web = process.env.RKORA_WEB_BUILD ?? join(root, 'build/web');
const native = process.env.RKS_NATIVE ?? join(root, 'build/dev/tools/rks');
const { defaultRun, parseTraceArguments, readScenario, traceCommandLines } = await import(join(web, 'rks.mjs'));

const variants = [
  [],
  ['--options', 'debug,stretch', '--seed', '7', '--keys', '30+space,200-space,400+esc'],
  ['--options', 'stretch,skip', '--max-ms', '3000', '--max-statements', '5000', '--keys', '50+enter'],
  ['--diagnostics', '--max-ms', '2000'],
];

function runNative(args) {
  const r = spawnSync(native, ['trace', ...args], { maxBuffer: 1 << 30, encoding: 'latin1' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

async function runWasm(args) {
  return traceCommandLines(args);
}

// The files both engines trace.
function scenarios() {
  const folder = mkdtempSync(join(tmpdir(), 'rkora-web-trace-'));
  const files = [join(web, 'site/demo.rks'), join(folder, 'missing.rks'), folder];
  const write = (name, bytes) => {
    writeFileSync(join(folder, name), bytes);
    files.push(join(folder, name));
  };
  const bodies = {
    keys_and_ticks: '[=@1,0 {=KS,1 =@1,T } ] box0,0,320,200,249 disp0 \\',
    sound_and_rate: 'pcm0 pwt0 =@1,1 rate8000 pcml0 t30 pst0 pcm0 pwt0 \\',
    random_and_views: '=@1,R1000 =@2,R1000 wsize0,0,100,50 box0,0,100,50,250 disp10 wmove5,5 \\',
    switches: '=@1,Ox =@2,Ot =@3,O3t box0,0,@1,@2,9 disp0 \\',
    palette_and_modes: 'pal0 gmode3 box0,0,640,480,10 disp20 gmode9 pal_ cdisp40 \\',
    long_loop: '[l200000 +@1,1 ] =@2,@1 \\',
    script_error: 'ret =@1,2',
    forgiving: '=@2000,1 =@1,5 /@1,0 =@3,R0 pal99 pcm77 \\\\',
    // Rows whose source lies wholly outside the frame buffer: no address outside it is used.
    far_copies: 'box0,0,640,600,9 m0,150641,0,0,444410,44444444 orm0,-150641,0,5,700,3 disp0 \\\\',
  };
  for (const [name, body] of Object.entries(bodies)) write(`${name}.rks`, withBanks(body));
  write('not_rks.rks', Uint8Array.from([0x52, 0x4b, 0x58, 0, 0, 0, 0, 0, 0, 0]));
  const demo = readScenario(files[0]);
  for (const cut of [9, 12, 200, 1700, 5000, 30000]) write(`demo_cut_${cut}.rks`, demo.subarray(0, cut));
  const kept = process.env.RKORA_SCENARIOS;
  if (kept) {
    for (const name of readdirSync(kept).sort()) files.push(join(kept, name));
  }
  return files;
}

test('the wasm trace equals the native trace on every scenario and variant', async () => {
  let compared = 0;
  for (const file of scenarios()) {
    for (const variant of variants) {
      const args = [...variant, file, '--', '/x', '-t3'];
      const want = runNative(args);
      const got = await runWasm(args);
      const what = `${file} ${variant.join(' ')}`;
      assert.equal(got.status, want.status, what);
      assert.equal(got.stdout, want.stdout, what);
      assert.equal(got.stderr, want.stderr, what);
      ++compared;
    }
  }
  assert.ok(compared >= 4 * 18, `only ${compared} runs compared`);
});

test('the node command reads its arguments as the native one does', () => {
  const demo = join(web, 'site/demo.rks');
  const table = [
    ['--max-ms', '50', demo],
    [`--max-ms=50`, '--seed=0x10', demo],
    ['--max-ms', '50', '--seed', '010', demo],
    ['--max-ms', '50', '--seed', ' +5', demo],
    ['--max-ms', '50', '--max-statements', '18446744073709551616', demo],
    ['--max-ms', '50', '--max-statements', '-1', demo],
    ['--max-ms', '50', demo, 'extra', 'words'],
    ['--max-ms', '50', '--', demo, '--seed', '3'],
    ['--seed', '-1', demo],
    ['--seed', '4294967296', demo],
    ['--seed', '1.5', demo],
    ['--seed', '5', '--seed', '6', demo],
    ['--seed=', demo],
    [demo, '--max-ms'],
    ['--foo', demo],
    [demo, '-x'],
    [],
    ['--keys', 'bad', demo],
    ['--options', 'fast', demo],
    ['--max-ms', '50', '--options', 'STRETCH,Debug', '--keys', '10+ESC,20-q', demo],
    ['--max-ms', '50', '--diagnostics=false', '--diagnostics', demo],
  ];
  for (const args of table) {
    const want = runNative(args);
    const got = spawnSync(process.execPath, [join(web, 'rks.mjs'), 'trace', ...args], {
      maxBuffer: 1 << 30,
      encoding: 'latin1',
    });
    assert.equal(got.status, want.status, args.join(' '));
    assert.equal(got.stdout, want.stdout, args.join(' '));
  }
});

test('defaults are those of the native command', () => {
  assert.deepEqual(parseTraceArguments(['a.rks']).run, defaultRun());
});
