// Where a scenario's bytes come from (a Blob or File, or a URL) and how they reach the engine:
// piece by piece into the engine's own memory, so that the page never holds a whole copy of its
// own and stays responsive while a large file comes in.
import { nextTask } from './engine.js';

export const kLargestFile = 256 * 1024 * 1024; // bytes: larger files are refused before they are read
const kReadChunk = 4 * 1024 * 1024; // a file is read into the engine in pieces of this size
// Pieces that are there at once (a response already in memory) are placed one after the other
// without the event loop's turn coming between: it gets one after this many ms of them.
const kPlacingMs = 16;

export const tooLarge = (name, size) =>
  `${name} is ${Math.round(size / (1024 * 1024))} MiB: the player opens files of up to 256 MiB.`;

// Opens `source` for reading: { size, read(offset, length) } with the pieces asked for in
// order, { missing: true } when it cannot be had, or { refused: message } when it is too large.
export async function openSource(source, name) {
  if (source instanceof Blob) {
    if (source.size > kLargestFile) return { refused: tooLarge(name, source.size) };
    return {
      size: source.size,
      read: async (offset, length) => new Uint8Array(await source.slice(offset, offset + length).arrayBuffer()),
    };
  }
  const response = await fetch(source);
  if (!response.ok) return { missing: true };
  const length = Number(response.headers.get('Content-Length') ?? NaN);
  if (length > kLargestFile) {
    response.body?.cancel();
    return { refused: tooLarge(name, length) };
  }
  let pieces = null;
  let size = length;
  if (!Number.isFinite(length) || response.headers.get('Content-Encoding')) {
    // The size is not known before: the pieces as they come, then into the engine.
    pieces = [];
    let total = 0;
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > kLargestFile) {
        reader.cancel();
        return { refused: tooLarge(name, total) };
      }
      pieces.push(value);
    }
    size = total;
  }
  const reader = pieces === null ? response.body.getReader() : null;
  let pending = new Uint8Array(0);
  const read = async (offset, want) => {
    const out = new Uint8Array(want);
    let filled = 0;
    while (filled < want) {
      if (pending.length === 0) {
        const next = reader !== null ? await reader.read() : { done: pieces.length === 0, value: pieces.shift() };
        if (next.done) throw new Error('the file ended early');
        pending = next.value;
      }
      const take = Math.min(pending.length, want - filled);
      out.set(pending.subarray(0, take), filled);
      pending = pending.subarray(take);
      filled += take;
    }
    return out;
  };
  return { size, read };
}

// Reads `size` bytes with `read` into room reserved in `engine`; `current()` tells whether this
// load is still wanted (a later one overtakes it), `kept()` whether the player still has this
// engine. Gives { at } or { at: 0, failed: message }.
export async function readIntoEngine(engine, size, read, current, kept) {
  const at = engine.reserve(size === 0 ? 1 : size);
  if (at === 0) return { at: 0, failed: 'There is not enough memory to open this file.' };
  try {
    let turn = performance.now();
    for (let offset = 0; offset < size; offset += kReadChunk) {
      const piece = await read(offset, Math.min(kReadChunk, size - offset));
      if (!current() || !kept()) throw new Error('overtaken');
      engine.place(at, offset, piece);
      if (performance.now() - turn >= kPlacingMs) {
        await nextTask();
        if (!current() || !kept()) throw new Error('overtaken');
        turn = performance.now();
      }
    }
  } catch (error) {
    if (kept()) engine.release(at);
    throw error;
  }
  return { at };
}
