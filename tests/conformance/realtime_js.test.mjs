// SPDX-License-Identifier: MIT
// @supabase/realtime-js with its default protocol version against thrumlet-server and the
// app's command-line client.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { RealtimeClient } from '@supabase/realtime-js';
import { deviceKey, key, startServer, waitUntil } from './harness.mjs';

let server;
const clients = [];
before(async () => { server = await startServer(); });
after(async () => {
  for (const client of clients) client.disconnect();
  await server.stop();
});

function connect() {
  const client = new RealtimeClient(`ws://127.0.0.1:${server.port}/realtime/v1`, {
    params: { apikey: key },
  });
  clients.push(client);
  return client;
}

function subscribe(channel) {
  return new Promise((resolve, reject) => {
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(error ?? new Error(status));
    });
  });
}

test('joins with vsn 2.0.0, tracks presence and rings the app', async () => {
  const client = connect();
  assert.equal(client.vsn ?? '2.0.0', '2.0.0');
  const listener = server.app(['--listen', 'RJSCODE1']);
  await listener.waitFor(/status: Connected/);

  const channel = client.channel('thrumlet-RJSCODE1', {
    config: { broadcast: { self: false, ack: true }, presence: { key: 'js-device' } },
  });
  await subscribe(channel);
  assert.equal(await channel.track({ name: 'Browser', state: 'active' }), 'ok');
  await listener.waitFor(/"js-device": \["Browser=active"\]/);
  await waitUntil(() => channel.presenceState()[deviceKey('cli-listener')], 'the app in presence');

  const response = await fetch(`${server.url}/rest/v1/rpc/send_thump`, {
    method: 'POST',
    headers: { apikey: key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ p_code: 'RJSCODE1', p_sender: 'js-device', p_from: 'Browser', p_pattern: 'tap' }),
  });
  assert.equal(response.status, 204);
  assert.equal(await channel.send({ type: 'broadcast', event: 'thump', payload: {} }), 'ok');
  await listener.waitFor(/thump: tap from Browser/);
});

test('hears the app\'s doorbell and presence', async () => {
  const client = connect();
  const channel = client.channel('thrumlet-RJSCODE2', {
    config: { broadcast: { self: false }, presence: { key: 'js-listener' } },
  });
  const bells = [];
  channel.on('broadcast', { event: 'thump' }, (message) => bells.push(message));
  await subscribe(channel);
  const sender = server.app(['--send', 'RJSCODE2', 'heartbeat']);
  await waitUntil(() => channel.presenceState()[deviceKey('cli-sender')], 'the sender in presence');
  await waitUntil(() => bells.length > 0, 'the doorbell');
  assert.equal(bells[0].event, 'thump');
  assert.equal(await sender.exited, 0);
});

test('broadcast self and ack between two realtime-js clients', async () => {
  const echo = connect().channel('thrumlet-RJSCODE3', {
    config: { broadcast: { self: true, ack: true } },
  });
  const quiet = connect().channel('thrumlet-RJSCODE3', { config: { broadcast: { self: false } } });
  const echoed = [];
  const heard = [];
  echo.on('broadcast', { event: 'ping' }, (m) => echoed.push(m.payload));
  quiet.on('broadcast', { event: 'ping' }, (m) => heard.push(m.payload));
  await subscribe(echo);
  await subscribe(quiet);
  assert.equal(await echo.send({ type: 'broadcast', event: 'ping', payload: { n: 1 } }), 'ok');
  await waitUntil(() => echoed.length && heard.length, 'both copies');
  assert.deepEqual(echoed[0], { n: 1 });
  assert.deepEqual(heard[0], { n: 1 });
  await quiet.send({ type: 'broadcast', event: 'ping', payload: { n: 2 } });
  await waitUntil(() => echoed.length === 2, 'the other\'s ping');
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.equal(heard.length, 1, 'self false: no echo');
});
