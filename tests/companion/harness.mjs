// SPDX-License-Identifier: MIT
// thrumlet-server for the companion tests, and small clients of its calls and channel.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const key = process.env.THRUMLET_KEY;
const serverBinary = process.env.THRUMLET_SERVER_BINARY;

// What the app and the page show as a device's presence key.
export function deviceKey(privateId) {
  return createHash('sha256').update(privateId, 'utf8').digest('hex');
}

export function base64Url(buffer) {
  return Buffer.from(buffer).toString('base64url');
}

export async function eventually(check, what, ms = 15000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A server on a port of its own; options.scheme 'https' with options.tls {cert, key}.
export async function startServer(extraArgs = [], options = {}) {
  const root = options.root ?? mkdtempSync(join(tmpdir(), 'thrumlet-companion-'));
  const child = spawn(serverBinary,
    ['--listen', '127.0.0.1:0', '--data', join(root, 'data'), ...extraArgs],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const collect = (chunk) => { output += chunk.toString('utf8'); };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  const port = await eventually(() => {
    const match = output.match(/listening on 127\.0\.0\.1:(\d+)/);
    if (child.exitCode !== null) throw new Error(`server ended:\n${output}`);
    return match ? Number(match[1]) : null;
  }, 'the server to listen');
  const scheme = options.scheme ?? 'http';
  const url = `${scheme}://127.0.0.1:${port}`;
  return {
    port, url, root,
    output: () => output,
    async rpc(name, parameters) {
      const response = await fetch(`${url}/rest/v1/rpc/${name}`, {
        method: 'POST',
        headers: { apikey: key, 'Content-Type': 'application/json' },
        body: JSON.stringify(parameters),
      });
      const text = await response.text();
      return { status: response.status, body: text ? JSON.parse(text) : null };
    },
    stop() {
      return new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
      });
    },
  };
}

// One client of a code's channel (protocol 1.0.0), with what it hears.
export async function joinChannel(server, code, presenceKey, meta = null) {
  const wsUrl = server.url.replace(/^http/, 'ws') +
    `/realtime/v1/websocket?apikey=${encodeURIComponent(key)}&vsn=1.0.0`;
  const socket = new WebSocket(wsUrl);
  const heard = [];
  socket.addEventListener('message', (event) => heard.push(JSON.parse(event.data)));
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve, { once: true });
    socket.addEventListener('error', reject, { once: true });
  });
  const topic = `realtime:thrumlet-${code}`;
  let ref = 0;
  const push = (event, payload) =>
    socket.send(JSON.stringify({ topic, event, payload, ref: String(++ref) }));
  push('phx_join', { config: { broadcast: { self: false }, presence: { key: presenceKey } } });
  await eventually(() => heard.find((m) => m.event === 'phx_reply' && m.ref === '1'), 'the join');
  if (meta) {
    push('presence', { type: 'presence', event: 'track', payload: meta });
    await eventually(() => heard.find((m) => m.event === 'presence_diff' &&
      m.payload.joins && m.payload.joins[presenceKey]), 'the own presence');
  }
  return {
    heard,
    ring: () => push('broadcast', { type: 'broadcast', event: 'thump', payload: {} }),
    close() {
      return new Promise((resolve) => {
        socket.addEventListener('close', resolve, { once: true });
        socket.close();
      });
    },
  };
}
