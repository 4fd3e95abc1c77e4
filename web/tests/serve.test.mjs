// web/serve.mjs: only what lies in the folder (links resolved), GET and HEAD only, compression,
// and a read error that answers 500 while the server goes on.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { gunzipSync } from 'node:zlib';

import { chooseEncoding, serve } from '../serve.mjs';

function fetchRaw(port, path, { method = 'GET', headers = {} } = {}) {
  return new Promise((done, fail) => {
    const r = request({ host: '127.0.0.1', port, path, method, headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    r.on('error', fail);
    r.end();
  });
}

test('the server keeps to its folder, answers GET and HEAD, compresses, and survives errors', async () => {
  const top = mkdtempSync(join(tmpdir(), 'rkora-serve-'));
  const site = join(top, 'site');
  mkdirSync(site);
  writeFileSync(join(top, 'secret.txt'), 'outside\n');
  writeFileSync(join(site, 'index.html'), '<!doctype html>'.repeat(100));
  writeFileSync(join(site, 'demo.rks'), 'RKS');
  symlinkSync('/', join(site, 'root'));
  symlinkSync(join(top, 'secret.txt'), join(site, 'secret.txt'));
  symlinkSync('index.html', join(site, 'inside.html'));
  symlinkSync('loop', join(site, 'loop'));
  const server = await serve(site, 0);
  const { port } = server.address();
  try {
    const cases = [
      ['/', 200], ['/inside.html', 200], ['/demo.rks', 200], ['/missing', 404],
      ['/root/etc/passwd', 403], ['/secret.txt', 403], ['/%2e%2e/secret.txt', 403],
      ['/loop', 500], ['/%E0', 400], ['/favicon.ico', 404],
    ];
    for (const [path, status] of cases) {
      assert.equal((await fetchRaw(port, path)).status, status, path);
    }
    const post = await fetchRaw(port, '/', { method: 'POST' });
    assert.deepEqual([post.status, post.headers.allow], [405, 'GET, HEAD']);
    const head = await fetchRaw(port, '/demo.rks', { method: 'HEAD' });
    assert.deepEqual([head.status, head.headers['content-length'], head.body.length], [200, '3', 0]);
    const zipped = await fetchRaw(port, '/', { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(zipped.headers['content-encoding'], 'gzip');
    assert.equal(gunzipSync(zipped.body).toString(), '<!doctype html>'.repeat(100));
    assert.equal((await fetchRaw(port, '/demo.rks', { headers: { 'Accept-Encoding': 'gzip' } })).headers['content-encoding'], undefined);
    // Still serving after the errors.
    assert.equal((await fetchRaw(port, '/')).status, 200);
  } finally {
    server.close();
  }
  assert.equal(chooseEncoding('gzip, deflate, br'), 'br');
  assert.equal(chooseEncoding('br;q=0, gzip'), 'gzip');
  assert.equal(chooseEncoding('identity'), null);
});
