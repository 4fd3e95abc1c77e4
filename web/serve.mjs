#!/usr/bin/env node
// Serves a folder (the site) on localhost for trying the player and for the browser tests:
//   node web/serve.mjs [FOLDER] [--port N]     (N 0: any free port; the address is printed)
// Only files whose real path (links resolved) lies inside the folder are served; nothing is
// listed or written. It answers GET and HEAD only, compresses text and the engine for clients
// that accept it, and answers a file it cannot read with 500 and goes on.
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { pipeline } from 'node:stream';
import { constants, createBrotliCompress, createGzip } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.ico': 'image/x-icon',
  '.rks': 'application/octet-stream',
};
// What is worth compressing; scenarios are compressed already.
const compressible = new Set(['.html', '.js', '.mjs', '.css', '.wasm', '.json', '.webmanifest', '.svg']);

function plain(response, status, text) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' }).end(`${text}\n`);
}

// The encoding to answer with for an Accept-Encoding header: br, gzip or none.
export function chooseEncoding(accept = '') {
  const offered = new Map();
  for (const part of accept.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([0-9.]+)\s*$/.exec(p)).find(Boolean);
    offered.set(name, q ? Number(q[1]) : 1);
  }
  for (const name of ['br', 'gzip']) if ((offered.get(name) ?? offered.get('*') ?? 0) > 0) return name;
  return null;
}

export function serve(folder, port = 0, host = '127.0.0.1') {
  const root = resolve(folder);
  const handle = async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.setHeader('Allow', 'GET, HEAD');
      plain(response, 405, 'Method not allowed');
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      plain(response, 400, 'Bad request');
      return;
    }
    if (path.includes('\0')) {
      plain(response, 400, 'Bad request');
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const inside = (p, top) => p === top || p.startsWith(top + sep);
    const file = resolve(join(root, path));
    if (!inside(file, root)) {
      plain(response, 403, 'Forbidden');
      return;
    }
    let real;
    let size;
    try {
      // Links are followed, but only to what lies in the folder itself.
      const realRoot = await realpath(root);
      real = await realpath(file);
      if (!inside(real, realRoot)) {
        plain(response, 403, 'Forbidden');
        return;
      }
      const info = await stat(real);
      if (!info.isFile()) throw Object.assign(new Error('not a file'), { code: 'ENOENT' });
      size = info.size;
    } catch (error) {
      if (error.code === 'ENOENT' || error.code === 'ENOTDIR') plain(response, 404, 'Not found');
      else plain(response, 500, 'The file could not be read');
      return;
    }
    const extension = extname(file).toLowerCase();
    const encoding = compressible.has(extension) ? chooseEncoding(request.headers['accept-encoding']) : null;
    const headers = {
      'Content-Type': types[extension] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
      // The player's files may be used by pages of other sites (<rkora-player> from here).
      'Access-Control-Allow-Origin': '*',
    };
    if (compressible.has(extension)) headers.Vary = 'Accept-Encoding';
    if (encoding) headers['Content-Encoding'] = encoding;
    else headers['Content-Length'] = size;
    const stream = createReadStream(real);
    // Open the file before the head goes out, so that a read error can still answer 500.
    stream.once('error', (error) => {
      if (!response.headersSent) plain(response, 500, 'The file could not be read');
      else response.destroy(error);
    });
    stream.once('open', () => {
      response.writeHead(200, headers);
      if (request.method === 'HEAD') {
        stream.destroy();
        response.end();
        return;
      }
      const steps = [stream];
      // Compressed as it goes out: brotli's quality 11 would take half a second for the engine.
      if (encoding === 'br') steps.push(createBrotliCompress({ params: { [constants.BROTLI_PARAM_QUALITY]: 5 } }));
      if (encoding === 'gzip') steps.push(createGzip());
      pipeline(...steps, response, () => {});
    });
  };
  const server = createServer((request, response) => {
    handle(request, response).catch(() => {
      if (!response.headersSent) plain(response, 500, 'Internal error');
      else response.destroy();
    });
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const portAt = args.indexOf('--port');
  const port = portAt >= 0 ? Number(args.splice(portAt, 2)[1]) : 8080;
  const folder = args[0] ?? 'build/web/site';
  const server = await serve(folder, port);
  console.log(`rkora: serving ${resolve(folder)} at http://127.0.0.1:${server.address().port}/`);
}
