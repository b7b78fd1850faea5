// belmora-serve answers over HTTP exactly as the window's scheme does.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import { after, before, test } from 'node:test';
import { waitFor } from '../support/desktop.js';
import { startServer } from '../support/server.js';
import { APP_VERSION } from '../support/version.js';

let server;
before(async () => {
  server = await startServer();
});
after(async () => {
  await server?.stop();
});

test('prints one loopback address line and serves the start page with its policy', async () => {
  assert.match(server.firstLine, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  const response = await fetch(server.url);
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('content-type'), 'text/html');
  const policy = response.headers.get('content-security-policy');
  const body = await response.text();
  const nonce = body.match(/<style[^>]* nonce="(\d+)"/)?.[1];
  assert.ok(nonce, 'the style element carries a numeric nonce');
  assert.ok(policy.includes(`style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`), policy);
  assert.ok(policy.startsWith("default-src 'self' 'unsafe-inline' data: blob:;"), policy);
});

test('maps paths as the window does and ignores the query', async () => {
  const start = await (await fetch(server.url)).text();
  const stripNonce = (text) => text.replace(/nonce="\d+"/g, 'nonce=""');
  for (const path of [`index.html?v=${APP_VERSION}`, 'index', 'index.html/', '%69ndex.html', 'missing.txt']) {
    const response = await fetch(new URL(path, server.url));
    assert.equal(response.status, 200, path);
    assert.equal(response.headers.get('content-type'), 'text/html', path);
    assert.equal(stripNonce(await response.text()), stripNonce(start), path);
  }
});

test('answers HEAD without a body and refuses other methods with 405', async () => {
  const head = await fetch(server.url, { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.ok(head.headers.get('content-security-policy'));
  assert.equal(await head.text(), '');
  for (const method of ['POST', 'PUT', 'DELETE']) {
    const response = await fetch(server.url, { method, body: method === 'DELETE' ? undefined : 'x' });
    assert.equal(response.status, 405, method);
  }
});

test('listens on the port it is given, refuses bad arguments and exits 0 on a signal', async () => {
  const probe = await startServer();
  const port = new URL(probe.url).port;
  assert.equal(await probe.stop('SIGINT'), 0);
  const fixed = await startServer({ args: ['--port', port] });
  assert.equal(fixed.url, `http://127.0.0.1:${port}/`);
  assert.equal((await fetch(fixed.url)).status, 200);
  assert.equal(await fixed.stop('SIGTERM'), 0);
  await assert.rejects(startServer({ args: ['--port', 'eighty'] }), /exited with 2/);
  await assert.rejects(startServer({ args: ['--port', '70000'] }), /exited with 2/);
});

// The open descriptors of a process.
const descriptorCount = async (pid) => (await fs.readdir(`/proc/${pid}/fd`)).length;

test('connections the client closes are closed by the server too', async () => {
  const before = await descriptorCount(server.process.pid);
  const url = new URL(server.url);
  for (let i = 0; i < 20; i += 1) {
    const agent = new http.Agent({ keepAlive: true });
    await new Promise((resolve, reject) => {
      http
        .get({ host: url.hostname, port: url.port, path: '/', agent }, (response) => {
          response.resume();
          response.on('end', resolve);
        })
        .on('error', reject);
    });
    agent.destroy();
  }
  await waitFor('the server to close the connections', async () => (await descriptorCount(server.process.pid)) <= before + 2, {
    timeoutMs: 10000,
  });
});

test('ranges are answered with the whole body, and a burst of 200 connections is answered', async () => {
  // A script's bytes are the same in every answer (pages carry fresh nonces).
  const script = new URL('form-utils.js', server.url);
  const whole = await (await fetch(script)).text();
  for (const range of ['bytes=-99999999999', 'bytes=0-9', 'bytes=99999999999-']) {
    const response = await fetch(script, { headers: { Range: range } });
    assert.equal(response.status, 200, range);
    assert.equal(await response.text(), whole, range);
  }
  const url = new URL(server.url);
  const statuses = await Promise.all(
    Array.from(
      { length: 200 },
      () =>
        new Promise((resolve) => {
          const socket = net.connect(Number(url.port), url.hostname, () =>
            socket.write('GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'),
          );
          let answer = '';
          socket.setTimeout(20000, () => socket.destroy());
          socket.on('data', (chunk) => {
            answer += chunk;
          });
          socket.on('error', () => {});
          socket.on('close', () => resolve(answer.split('\r\n')[0]));
        }),
    ),
  );
  assert.deepEqual([...new Set(statuses)], ['HTTP/1.1 200 OK']);
  assert.doesNotMatch(server.stderr(), /CRITICAL|WARNING/);
});
