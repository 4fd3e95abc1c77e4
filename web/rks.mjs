#!/usr/bin/env node
// `rks trace` on the WebAssembly engine: the same virtual run as the native command, the same
// lines on standard output, the same exit statuses (0 loaded, 1 failed load, 2 bad arguments).
//
//   node build/web/rks.mjs trace FILE.rks... [--seed N] [--start-ms T] [--max-ms M]
//        [--max-statements S] [--keys SPEC] [--options LIST] [--diagnostics] [-- ARG...]
//
// The module also serves the tests: traceLines() and surfaceAt() run the engine in this process.
import { createHash } from 'node:crypto';
import { readFileSync, realpathSync, statSync, writeSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { WasiExit, wasiImports } from './wasi.js';

const here = dirname(fileURLToPath(import.meta.url));

// Writes all of `bytes` to a file descriptor, waiting out a pipe that is full.
function writeAll(fd, bytes) {
  let done = 0;
  while (done < bytes.length) {
    try {
      done += writeSync(fd, bytes, done, bytes.length - done);
    } catch (error) {
      // A reader that went away (`| head`) ends the command quietly, as the signal ends the
      // native one.
      if (error.code === 'EPIPE') process.exit(141);
      if (error.code !== 'EAGAIN') throw error;
    }
  }
}

let engine = null;

// The trace module, instantiated once. `output(fd, bytes)` takes what it writes.
async function loadEngine() {
  if (engine !== null) return engine;
  let memory = null;
  const sink = { output: (fd, bytes) => writeAll(fd, bytes) };
  const imports = {
    wasi_snapshot_preview1: wasiImports(() => memory, (fd, bytes) => sink.output(fd, bytes)),
    rkora: {
      sha256_hex(data, length, hexAt) {
        const bytes = new Uint8Array(memory.buffer, data, length);
        const hex = createHash('sha256').update(bytes).digest('hex');
        new Uint8Array(memory.buffer, hexAt, 64).set(Buffer.from(hex, 'latin1'));
      },
    },
  };
  const { instance } = await WebAssembly.instantiate(readFileSync(join(here, 'rks.wasm')), imports);
  memory = instance.exports.memory;
  instance.exports._initialize();
  engine = { exports: instance.exports, memory: () => memory, sink };
  return engine;
}

// Copies bytes (or a string, as UTF-8) into the module; returns [address, length].
function put(e, data) {
  const bytes = typeof data === 'string' ? Buffer.from(data, 'utf8') : data;
  const at = e.exports.rks_alloc(bytes.length);
  new Uint8Array(e.memory().buffer, at, bytes.length).set(bytes);
  return [at, bytes.length];
}

// The scenario's bytes as the native reader would get them: only an existing regular file opens.
export function readScenario(path) {
  return openScenario(path).bytes;
}

// The system's words for the errors a scenario's path can meet, as the C library says them.
const systemErrors = {
  ENOENT: 'No such file or directory',
  EACCES: 'Permission denied',
  EPERM: 'Operation not permitted',
  ENOTDIR: 'Not a directory',
  EISDIR: 'Is a directory',
  ELOOP: 'Too many levels of symbolic links',
  ENAMETOOLONG: 'File name too long',
};

// The scenario named `path` ("-": standard input): { bytes } when it reads, else { bytes: null,
// error } with the native command's message ("film.rks: No such file or directory").
export function openScenario(path) {
  const failed = (code) => ({ bytes: null, error: `${path}: ${systemErrors[code] ?? code}` });
  if (path === '-') {
    try {
      return { bytes: readFileSync(0) };
    } catch (error) {
      return { bytes: null, error: `-: ${systemErrors[error.code] ?? error.code}` };
    }
  }
  let status;
  try {
    status = statSync(path);
  } catch (error) {
    return failed(error.code);
  }
  if (status.isDirectory()) return failed('EISDIR');
  if (!status.isFile()) {
    return {
      bytes: null,
      error: `${path}: not a regular file (give "-" and redirect it to read a pipe or device)`,
    };
  }
  try {
    return { bytes: readFileSync(path) };
  } catch (error) {
    return failed(error.code);
  }
}

// Sets the run's options; false (after a message on stderr) when --keys or --options is bad.
function setOptions(e, run) {
  const x = e.exports;
  x.rks_reset();
  x.rks_set_seed(run.seed);
  x.rks_set_start_ms(run.startMs);
  x.rks_set_max_ms(run.maxMs);
  x.rks_set_max_statements(run.maxStatements);
  x.rks_set_diagnostics(run.diagnostics ? 1 : 0);
  for (const arg of run.scriptArgs) {
    const [at, length] = put(e, arg);
    x.rks_add_script_argument(at, length);
    x.rks_free(at);
  }
  for (const [text, setter] of [
    [run.keys, x.rks_set_keys],
    [run.options, x.rks_set_options],
  ]) {
    const [at, length] = put(e, text);
    const ok = setter(at, length);
    x.rks_free(at);
    if (!ok) return false;
  }
  return true;
}

export const defaultRun = () => ({
  seed: 1,
  startMs: 1000,
  maxMs: 600000,
  maxStatements: 200000000n,
  keys: '',
  options: '',
  scriptArgs: [],
  diagnostics: false,
});

// Runs the trace of `file` (bytes, or null for a file that could not be read) with `output`
// receiving what the module writes; gives the exit status.
export async function trace(name, bytes, run, output = (fd, data) => writeAll(fd, data)) {
  const e = await loadEngine();
  e.sink.output = output;
  try {
    if (!setOptions(e, run)) return 2;
    const [nameAt, nameLength] = put(e, name);
    const [dataAt, dataLength] = put(e, bytes ?? new Uint8Array(0));
    const status = e.exports.rks_trace(nameAt, nameLength, dataAt, dataLength, bytes ? 1 : 0);
    e.exports.rks_free(dataAt);
    e.exports.rks_free(nameAt);
    return status;
  } finally {
    e.sink.output = (fd, data) => writeAll(fd, data);
  }
}

// The trace as a string, with its exit status and what went to stderr.
export async function traceLines(name, bytes, run) {
  const out = [];
  const err = [];
  const status = await trace(name, bytes, run, (fd, data) => (fd === 1 ? out : err).push(data));
  return {
    status,
    stdout: Buffer.concat(out).toString('latin1'),
    stderr: Buffer.concat(err).toString('utf8'),
  };
}

// The window as the virtual run shows it at clock `atMs` (the last presentation at or before
// it): { width, height, rgb }.
export async function surfaceAt(name, bytes, run, atMs) {
  const e = await loadEngine();
  if (!setOptions(e, { ...run, maxMs: Math.max(0, atMs - run.startMs) })) return null;
  const [nameAt, nameLength] = put(e, name);
  const [dataAt, dataLength] = put(e, bytes);
  e.exports.rks_surface(dataAt, dataLength, nameAt, nameLength, atMs);
  e.exports.rks_free(dataAt);
  e.exports.rks_free(nameAt);
  const width = e.exports.rks_surface_width();
  const height = e.exports.rks_surface_height();
  const at = e.exports.rks_surface_rgb();
  const rgb = new Uint8Array(e.memory().buffer, at, width * height * 3).slice();
  return { width, height, rgb };
}

// ---------------------------------------------------------------------------------------------
// The command line, read as the native command reads it.

class UsageError extends Error {}

const numberOptions = {
  '--seed': { key: 'seed', bits: 32 },
  '--start-ms': { key: 'startMs', bits: 32 },
  '--max-ms': { key: 'maxMs', bits: 32 },
  '--max-statements': { key: 'maxStatements', bits: 64 },
};
const textOptions = { '--keys': 'keys', '--options': 'options' };

// The value of a flag given as --flag=VALUE, read as the native command reads it: true, on, yes,
// enable, 1-9, t, y, + switch it on; false, off, no, disable, 0, f, n, - off; else a number.
function flagValue(text) {
  const value = text.toLowerCase();
  if (['true', 'on', 'yes', 'enable', 't', 'y', '+'].includes(value)) return true;
  if (['false', 'off', 'no', 'disable', '0', 'f', 'n', '-'].includes(value)) return false;
  if (/^[1-9]$/.test(value)) return true;
  if (/^[+-]?[0-9]+$/.test(value.trim())) return BigInt(value.trim()) > 0n;
  return null;
}

// An unsigned number as C's strtoull reads it with base 0 (leading blanks, a sign, 0x for hex,
// a leading 0 for octal), the whole text used, and the value within `bits`; else null.
export function parseUnsigned(text, bits) {
  if (text.length === 0) return null;
  let i = 0;
  while (i < text.length && ' \t\n\v\f\r'.includes(text[i])) ++i;
  let negative = false;
  if (text[i] === '+' || text[i] === '-') negative = text[i++] === '-';
  let base = 10n;
  let digits = '0123456789';
  if (text[i] === '0' && (text[i + 1] === 'x' || text[i + 1] === 'X') &&
      /[0-9a-fA-F]/.test(text[i + 2] ?? '')) {
    base = 16n;
    digits = '0123456789abcdef';
    i += 2;
  } else if (text[i] === '0') {
    base = 8n;
    digits = '01234567';
  }
  const start = i;
  let value = 0n;
  const max = (1n << 64n) - 1n;
  let overflow = false;
  while (i < text.length && digits.includes(text[i].toLowerCase())) {
    value = value * base + BigInt(digits.indexOf(text[i].toLowerCase()));
    if (value > max) overflow = true;
    ++i;
  }
  if (i === start || i !== text.length) return null;
  if (overflow) value = max;
  else if (negative) value = (max + 1n - value) & max;
  if (value >= 1n << BigInt(bits)) return null;
  return value;
}

export function parseTraceArguments(argv) {
  const given = {};
  const positionals = [];
  let help = false;
  let diagnostics = false;
  // Everything after the first "--" is the script's.
  const split = argv.indexOf('--');
  const scriptArgs = split < 0 ? [] : argv.slice(split + 1);
  if (split >= 0) argv = argv.slice(0, split);
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === '-h' || arg === '--help') {
      help = true;
      continue;
    }
    if (arg === '--diagnostics' || arg.startsWith('--diagnostics=')) {
      const value = arg === '--diagnostics' ? true : flagValue(arg.slice('--diagnostics='.length));
      if (value === null) throw new UsageError(`Could not convert: ${arg}`);
      diagnostics = value;
      continue;
    }
    if (arg.startsWith('--')) {
      const equals = arg.indexOf('=');
      const name = equals < 0 ? arg : arg.slice(0, equals);
      if (!(name in numberOptions) && !(name in textOptions)) {
        throw new UsageError(`The following argument was not expected: ${arg}`);
      }
      let value = equals < 0 ? argv[++i] : arg.slice(equals + 1);
      if (value === undefined || value === '') {
        throw new UsageError(`${name}: 1 required ${name in numberOptions ? 'UINT' : 'TEXT'} missing`);
      }
      (given[name] ??= []).push(value);
      continue;
    }
    if (arg.startsWith('-') && arg.length > 1) {
      throw new UsageError(`The following argument was not expected: ${arg}`);
    }
    positionals.push(arg);
  }
  if (help) return { help: true };
  if (positionals.length === 0) throw new UsageError('files is required');
  const run = defaultRun();
  for (const [name, values] of Object.entries(given)) {
    if (values.length > 1) {
      throw new UsageError(`${name}: At Most 1 required but received ${values.length}`);
    }
    if (name in textOptions) {
      run[textOptions[name]] = values[0];
      continue;
    }
    const { key, bits } = numberOptions[name];
    const value = parseUnsigned(values[0], bits);
    if (value === null) throw new UsageError(`Could not convert: ${name} = ${values[0]}`);
    run[key] = bits === 64 ? value : Number(value);
  }
  run.scriptArgs = scriptArgs;
  run.diagnostics = diagnostics;
  return { file: positionals[0], files: positionals, run };
}

// Traces each file in turn as the native command does; gives the exit status (1 when any file
// did not load). `output(fd, bytes)` takes what is written.
export async function traceFiles(files, run, output = (fd, data) => writeAll(fd, data)) {
  let status = 0;
  for (const file of files) {
    const { bytes, error } = openScenario(file);
    // A file that cannot be read still gets its load line; stderr says why in the system's
    // words instead of the player's box.
    const quiet = (fd, data) => {
      if (fd !== 2) output(fd, data);
    };
    const result = await trace(file, bytes, run, bytes === null ? quiet : output);
    if (result === 2) return 2;
    if (bytes === null) output(2, Buffer.from(`rks trace: ${error}\n`));
    if (result !== 0) status = 1;
  }
  return status;
}

// The whole command in this process: { status, stdout, stderr }, for the tests.
export async function traceCommandLines(argv) {
  const out = [];
  const err = [];
  const output = (fd, data) => (fd === 1 ? out : err).push(Buffer.from(data));
  let status;
  try {
    const parsed = parseTraceArguments(argv);
    status = parsed.help ? 0 : await traceFiles(parsed.files, parsed.run, output);
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    err.push(Buffer.from(`${error.message}\nRun with --help for more information.\n`));
    status = 2;
  }
  return {
    status,
    stdout: Buffer.concat(out).toString('latin1'),
    stderr: Buffer.concat(err).toString('utf8'),
  };
}

const traceHelp = `Run a scenario on a virtual clock and print what happens as JSON Lines
Usage: node rks.mjs trace [OPTIONS] files...

Positionals:
  files TEXT ... REQUIRED     The scenario files (.rks); - reads standard input

Options:
  -h,--help                   Print this help message and exit
  --seed UINT=1               State of the random generator before the load
  --start-ms UINT=1000        Clock at the load and the start of the run
  --max-ms UINT=600000        End after the first call this long after the start
  --max-statements UINT=200000000
                              Statements one timer call may run before the trace ends the run
  --keys TEXT                 Key events: MS+KEY,MS-KEY,... (esc space enter tab backspace
                              f1..f12 kp0..kp9 a..z)
  --options TEXT              Comma-separated subset of stretch, skip, debug
  --diagnostics               When the run ends, print on stderr what the load repaired and what
                              the run forgave (FILE:LINE:COLUMN: what, and how often)

Arguments after -- are the script's: it sees them as its arguments 2 and on.
`;

async function main(argv) {
  if (argv[0] !== 'trace') {
    const text = 'Usage: node rks.mjs trace FILE.rks [options] [-- ARG...] (--help for the options)\n';
    writeAll(argv.length === 0 || argv[0] === '--help' || argv[0] === '-h' ? 1 : 2, Buffer.from(text));
    return argv.length === 0 || argv[0] === '--help' || argv[0] === '-h' ? 0 : 2;
  }
  let parsed;
  try {
    parsed = parseTraceArguments(argv.slice(1));
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    writeAll(2, Buffer.from(`${error.message}\nRun with --help for more information.\n`));
    return 2;
  }
  if (parsed.help) {
    writeAll(1, Buffer.from(traceHelp));
    return 0;
  }
  try {
    return await traceFiles(parsed.files, parsed.run);
  } catch (error) {
    if (error instanceof WasiExit) return error.code;
    throw error;
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(realpathSync(process.argv[1])).href) {
  process.exitCode = await main(process.argv.slice(2));
}
