// SPDX-License-Identifier: MIT
// The official Phoenix client against thrumlet-server and the app's command-line client.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { Presence, Socket } from 'phoenix';
import { deviceKey, key, startServer, waitUntil } from './harness.mjs';

let server;
const sockets = [];
before(async () => { server = await startServer(); });
after(async () => {
  for (const socket of sockets) socket.disconnect();
  await server.stop();
});

function join(code, config) {
  const socket = new Socket(`ws://127.0.0.1:${server.port}/realtime/v1`, {
    params: { apikey: key },
    transport: WebSocket,
  });
  sockets.push(socket);
  socket.connect();
  const channel = socket.channel(`realtime:thrumlet-${code}`, { config });
  const joined = new Promise((resolve, reject) => {
    channel.join().receive('ok', resolve).receive('error', reject).receive('timeout', reject);
  });
  return { channel, joined };
}

function push(channel, event, payload) {
  return new Promise((resolve, reject) => {
    channel.push(event, payload).receive('ok', resolve).receive('error', reject)
      .receive('timeout', () => reject(new Error('timeout')));
  });
}

test('join reply, presence both ways and the doorbell to the app', async () => {
  const listener = server.app(['--listen', 'PHXCODE1']);
  await listener.waitFor(/status: Connected/);
  const { channel, joined } = join('PHXCODE1', {
    broadcast: { self: false }, presence: { key: 'phx-device' },
  });
  const presence = new Presence(channel);
  const reply = await joined;
  assert.deepEqual(reply, { postgres_changes: [] });
  const app = deviceKey('cli-listener');
  await waitUntil(() => presence.list((id) => id).includes(app), 'the app in presence');

  await push(channel, 'presence', { type: 'presence', event: 'track', payload: { name: 'Phoenix', state: 'away' } });
  await listener.waitFor(/"phx-device": \["Phoenix=away"\]/);
  const stored = await fetch(`${server.url}/rest/v1/rpc/send_thump`, {
    method: 'POST',
    headers: { apikey: key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ p_code: 'PHXCODE1', p_sender: 'phx-device', p_from: 'Phoenix', p_pattern: 'double' }),
  });
  assert.equal(stored.status, 204);
  channel.push('broadcast', { type: 'broadcast', event: 'thump', payload: {} });
  await listener.waitFor(/thump: double from Phoenix/);
});

test('hears the app\'s doorbell; self true echoes with an ack', async () => {
  const { channel, joined } = join('PHXCODE2', { broadcast: { self: true, ack: true } });
  const bells = [];
  channel.on('broadcast', (payload) => bells.push(payload));
  await joined;
  const sender = server.app(['--send', 'PHXCODE2', 'tap']);
  await waitUntil(() => bells.some((b) => b.event === 'thump'), 'the app\'s doorbell');
  assert.equal(await sender.exited, 0);

  await push(channel, 'broadcast', { type: 'broadcast', event: 'own', payload: { x: 1 } });
  await waitUntil(() => bells.some((b) => b.event === 'own'), 'own echo');
});
