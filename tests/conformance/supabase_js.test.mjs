// SPDX-License-Identifier: MIT
// @supabase/supabase-js calling the mailbox functions, and its realtime channel, against
// thrumlet-server and the app's command-line client.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '@supabase/supabase-js';
import { key, startServer, waitUntil } from './harness.mjs';

let server;
let supabase;
before(async () => {
  server = await startServer();
  supabase = createClient(server.url, key, { auth: { persistSession: false, autoRefreshToken: false } });
});
after(async () => {
  await supabase.removeAllChannels();
  await server.stop();
});

test('mailbox round trip with the app in both directions', async () => {
  const sent = server.app(['--send', 'SBJSCODE', 'heartbeat']);
  assert.equal(await sent.exited, 0);
  const taken = await supabase.rpc('take_thumps', { p_code: 'SBJSCODE', p_me: 'js-device' });
  assert.equal(taken.error, null);
  assert.equal(taken.data.length, 1);
  assert.equal(taken.data[0].pattern, 'heartbeat');
  assert.equal(taken.data[0].from_name, 'Terminal');
  assert.equal(typeof taken.data[0].id, 'number');
  const again = await supabase.rpc('take_thumps', { p_code: 'SBJSCODE', p_me: 'js-device' });
  assert.deepEqual(again.data, []);

  const stored = await supabase.rpc('send_thump', {
    p_code: 'SBJSCODE', p_sender: 'js-device', p_from: 'Supabase', p_pattern: 'tap',
  });
  assert.equal(stored.error, null);
  assert.equal(stored.status, 204);
  const listener = server.app(['--listen', 'SBJSCODE']);
  await listener.waitFor(/thump: tap from Supabase/);
});

test('push registration answers as PostgREST does', async () => {
  assert.deepEqual((await supabase.rpc('has_push', { p_code: 'SBJSPUSH', p_me: 'desk' })).data, false);
  const registered = await supabase.rpc('register_push', {
    p_code: 'SBJSPUSH', p_me: 'phone', p_endpoint: 'https://push.example.org/up/1',
  });
  assert.equal(registered.error, null);
  assert.equal((await supabase.rpc('has_push', { p_code: 'SBJSPUSH', p_me: 'desk' })).data, true);
  assert.equal((await supabase.rpc('unregister_push', { p_code: 'SBJSPUSH', p_me: 'phone' })).error, null);
  assert.equal((await supabase.rpc('has_push', { p_code: 'SBJSPUSH', p_me: 'desk' })).data, false);
});

test('errors carry PostgREST codes', async () => {
  const unknown = await supabase.rpc('drop_everything', {});
  assert.equal(unknown.status, 404);
  assert.equal(unknown.error.code, 'PGRST202');
  const wrongType = await supabase.rpc('take_thumps', { p_code: 'SBJSCODE', p_me: 42 });
  assert.equal(wrongType.status, 400);
  const shortCode = await supabase.rpc('has_push', { p_code: 'ABC', p_me: 'x' });
  assert.equal(shortCode.status, 400);
  assert.match(shortCode.error.message, /p_code/);
});

test('the client\'s realtime channel hears the app', async () => {
  const channel = supabase.channel('thrumlet-SBJSLIVE', { config: { presence: { key: 'js-device' } } });
  const bells = [];
  channel.on('broadcast', { event: 'thump' }, (m) => bells.push(m));
  await new Promise((resolve) => channel.subscribe((status) => status === 'SUBSCRIBED' && resolve()));
  const sender = server.app(['--send', 'SBJSLIVE', 'tap']);
  await waitUntil(() => bells.length, 'the doorbell');
  assert.equal(await sender.exited, 0);
});
