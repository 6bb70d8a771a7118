// SPDX-License-Identifier: MIT
// @supabase/realtime-js (vsn 2.0.0) and the app's command-line client (vsn 1.0.0) on three
// thrumlet-server nodes that share one Redis and one PostgreSQL.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { RealtimeClient } from '@supabase/realtime-js';
import { deviceKey, key, startServer, waitUntil } from './harness.mjs';

const database = process.env.THRUMLET_TEST_PG_URL;
const redis = process.env.THRUMLET_TEST_REDIS_URL;
const skip = !database || !redis;
if (skip && process.env.THRUMLET_TEST_SERVICES_REQUIRED === '1')
  throw new Error('THRUMLET_TEST_PG_URL and THRUMLET_TEST_REDIS_URL must be set');

const nodes = [];
const clients = [];
before(async () => {
  if (skip) return;
  for (let i = 0; i < 3; ++i)
    nodes.push(await startServer(['--database', database, '--redis', redis], /connected to redis/));
});
after(async () => {
  for (const client of clients) client.disconnect();
  for (const node of nodes) await node.stop();
});

function channelOn(node, topic, presenceKey) {
  const client = new RealtimeClient(`ws://127.0.0.1:${node.port}/realtime/v1`, {
    params: { apikey: key },
  });
  clients.push(client);
  return client.channel(topic, {
    config: { broadcast: { self: false }, presence: { key: presenceKey } },
  });
}

function subscribe(channel) {
  return new Promise((resolve, reject) => {
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(error ?? new Error(status));
    });
  });
}

test('presence and doorbells cross nodes and protocol versions', { skip }, async () => {
  const code = 'CLU' + Math.random().toString(36).slice(2, 5).toUpperCase();
  const listener = nodes[2].app(['--listen', code]);
  await listener.waitFor(/status: Connected/);

  const first = channelOn(nodes[0], `thrumlet-${code}`, 'js-first');
  const second = channelOn(nodes[1], `thrumlet-${code}`, 'js-second');
  const heard = [];
  second.on('broadcast', { event: 'thump' }, (message) => heard.push(message));
  await subscribe(first);
  await subscribe(second);
  assert.equal(await first.track({ name: 'First', state: 'active' }), 'ok');
  assert.equal(await second.track({ name: 'Second', state: 'away' }), 'ok');

  for (const channel of [first, second])
    await waitUntil(() => {
      const state = channel.presenceState();
      return state['js-first'] && state['js-second'] && state[deviceKey('cli-listener')];
    }, 'everyone in presence');
  await listener.waitFor(
    /presence: (?=.*"js-first": \["First=active"\])(?=.*"js-second": \["Second=away"\])/);

  const response = await fetch(`${nodes[0].url}/rest/v1/rpc/send_thump`, {
    method: 'POST',
    headers: { apikey: key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ p_code: code, p_sender: 'js-first', p_from: 'First', p_pattern: 'tap' }),
  });
  assert.equal(response.status, 204);
  assert.equal(await first.send({ type: 'broadcast', event: 'thump', payload: {} }), 'ok');
  await listener.waitFor(/thump: tap from First/);
  await waitUntil(() => heard.length > 0, 'the doorbell on the second node');
  assert.equal(heard[0].event, 'thump');

  await first.unsubscribe();
  await waitUntil(() => !second.presenceState()['js-first'], 'the leave on the other node');
});
