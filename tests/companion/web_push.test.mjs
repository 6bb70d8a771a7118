// SPDX-License-Identifier: MIT
// The server's Web Push, read by a push service stand-in that decrypts each message with
// http_ece (not our code) and checks the VAPID token as a real push service does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createECDH, createPublicKey, randomBytes, verify } from 'node:crypto';
import ece from 'http_ece';
import { base64Url, deviceKey, eventually, joinChannel, key, startServer } from './harness.mjs';

// Answers each push with the status its path asks for: /ok, /gone (410), /missing (404).
function startPushService() {
  const received = [];
  const statuses = { ok: 201, gone: 410, missing: 404 };
  const server = createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      received.push({ path: request.url, headers: request.headers, body: Buffer.concat(chunks) });
      response.statusCode = statuses[request.url.split('/')[1]] ?? 500;
      response.end();
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    received,
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((done) => server.close(done)),
  })));
}

// A browser's subscription: its key pair and auth secret, as the Push API makes them.
function browserSubscription(endpoint) {
  const ecdh = createECDH('prime256v1');
  ecdh.generateKeys();
  const auth = randomBytes(16);
  return {
    ecdh, auth, endpoint,
    keys: { p_endpoint: endpoint, p_p256dh: base64Url(ecdh.getPublicKey()), p_auth: base64Url(auth) },
    decrypt(body) {
      return JSON.parse(ece.decrypt(body, { version: 'aes128gcm', privateKey: ecdh, authSecret: auth })
        .toString('utf8'));
    },
  };
}

// Checks "vapid t=JWT, k=KEY" as RFC 8292 asks; returns the token's claims.
function checkVapid(header, publicKey, audience) {
  const match = /^vapid t=([\w-]+\.[\w-]+\.[\w-]+), k=([\w-]+)$/.exec(header);
  assert.ok(match, `Authorization ${header}`);
  const [token, k] = [match[1], match[2]];
  assert.equal(k, publicKey);
  const point = Buffer.from(k, 'base64url');
  assert.equal(point.length, 65);
  const verifier = createPublicKey({
    key: { kty: 'EC', crv: 'P-256', x: base64Url(point.subarray(1, 33)), y: base64Url(point.subarray(33)) },
    format: 'jwk',
  });
  const [head, claims, signature] = token.split('.');
  assert.deepEqual(JSON.parse(Buffer.from(head, 'base64url')), { typ: 'JWT', alg: 'ES256' });
  assert.ok(verify('sha256', Buffer.from(`${head}.${claims}`), { key: verifier, dsaEncoding: 'ieee-p1363' },
    Buffer.from(signature, 'base64url')), 'the token is signed by the server key');
  const body = JSON.parse(Buffer.from(claims, 'base64url'));
  assert.equal(body.aud, audience);
  const now = Date.now() / 1000;
  assert.ok(body.exp > now && body.exp <= now + 24 * 3600, `exp ${body.exp}`);
  return body;
}

let pushService;
let server;
let vapidPublicKey;

before(async () => {
  pushService = await startPushService();
  server = await startServer(['--allow-http-push-loopback', '--vapid-contact', 'mailto:ops@example.org']);
  const config = await (await fetch(`${server.url}/app/config.json`)).json();
  assert.equal(config.key, key);
  vapidPublicKey = config.vapidPublicKey;
});

after(async () => {
  await server.stop();
  await pushService.close();
});

test('a thump reaches a subscribed phone encrypted for it and signed by the server', async () => {
  const phone = browserSubscription(`${pushService.origin}/ok/first`);
  assert.equal((await server.rpc('register_push', { p_code: 'PUSHONE', p_me: 'phone-1', ...phone.keys })).status, 204);
  assert.equal((await server.rpc('has_push', { p_code: 'PUSHONE', p_me: 'desk-1' })).body, true);
  assert.equal((await server.rpc('send_thump', {
    p_code: 'PUSHONE', p_sender: 'desk-1', p_from: "Dad's desk ❤", p_pattern: 'tap',
  })).status, 204);
  const push = await eventually(() => pushService.received.find((r) => r.path === '/ok/first'), 'the push');
  assert.equal(push.headers['content-encoding'], 'aes128gcm');
  assert.equal(push.headers['content-type'], 'application/octet-stream');
  assert.equal(push.headers.ttl, '86400');
  assert.equal(push.headers.urgency, 'high');
  const claims = checkVapid(push.headers.authorization, vapidPublicKey, pushService.origin);
  assert.equal(claims.sub, 'mailto:ops@example.org');
  assert.deepEqual(phone.decrypt(push.body), { code: 'PUSHONE', from: "Dad's desk ❤", pattern: 'tap' });
  // The push service sees the endpoint and ciphertext only.
  assert.ok(!push.body.includes(Buffer.from('PUSHONE')));
  assert.ok(!push.body.includes(Buffer.from("Dad's desk")));
});

test('a subscription its push service calls gone is removed; another status keeps it', async () => {
  for (const [code, path, removed] of [['PUSHGONE', 'gone', true], ['PUSHMISS', 'missing', true]]) {
    const phone = browserSubscription(`${pushService.origin}/${path}/${code}`);
    await server.rpc('register_push', { p_code: code, p_me: 'phone-2', ...phone.keys });
    await server.rpc('send_thump', { p_code: code, p_sender: 'desk-2', p_from: 'Desk', p_pattern: 'tap' });
    await eventually(async () => (await server.rpc('has_push', { p_code: code, p_me: 'desk-2' })).body === !removed,
      `has_push to turn ${!removed} for ${path}`);
    // Gone for good: not tried a second time.
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(pushService.received.filter((r) => r.path === `/${path}/${code}`).length, 1);
  }
});

test('a phone on the channel hears the doorbell and is not pushed; once it leaves it is', async () => {
  const phone = browserSubscription(`${pushService.origin}/ok/present`);
  await server.rpc('register_push', { p_code: 'PUSHHERE', p_me: 'phone-3', ...phone.keys });
  const desk = await joinChannel(server, 'PUSHHERE', deviceKey('desk-3'),
    { name: 'Desk', state: 'active', at: '2026-12-19T20:00:00Z' });
  const onPhone = await joinChannel(server, 'PUSHHERE', deviceKey('phone-3'),
    { name: 'Phone', state: 'active', at: '2026-12-19T20:00:01Z', device: 'phone' });
  await server.rpc('send_thump', { p_code: 'PUSHHERE', p_sender: 'desk-3', p_from: 'Desk', p_pattern: 'double' });
  desk.ring();
  await eventually(() => onPhone.heard.find((m) => m.event === 'broadcast'), 'the doorbell');
  await onPhone.close();
  await eventually(() => desk.heard.find((m) => m.event === 'presence_diff' &&
    m.payload.leaves[deviceKey('phone-3')]), 'the phone to leave');
  await server.rpc('send_thump', { p_code: 'PUSHHERE', p_sender: 'desk-3', p_from: 'Desk', p_pattern: 'tap' });
  const push = await eventually(() => pushService.received.find((r) => r.path === '/ok/present'), 'the push');
  assert.equal(phone.decrypt(push.body).pattern, 'tap');
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(pushService.received.filter((r) => r.path === '/ok/present').length, 1);
  await desk.close();
});

test('registration refuses subscriptions it could not push to', async () => {
  const strict = await startServer([]);
  try {
    const good = browserSubscription('https://fcm.googleapis.com/fcm/send/abc');
    const offCurve = base64Url(Buffer.concat([Buffer.from([4]), Buffer.alloc(64, 0xff)]));
    const cases = [
      ['a known push service', good.keys, 204],
      ['a known push service, padded keys', { ...good.keys, p_p256dh: `${good.keys.p_p256dh}=`, p_auth: `${good.keys.p_auth}==` }, 204],
      ['a webhook without keys', { p_endpoint: 'https://hooks.example.org/thrumlet' }, 204],
      ['a host that is no push service', { ...good.keys, p_endpoint: 'https://hooks.example.org/x' }, 400],
      ['a push host over http', { ...good.keys, p_endpoint: 'http://fcm.googleapis.com/fcm/send/abc' }, 400],
      ['p256dh without auth', { p_endpoint: good.endpoint, p_p256dh: good.keys.p_p256dh }, 400],
      ['a short p256dh', { ...good.keys, p_p256dh: good.keys.p_p256dh.slice(0, 43) }, 400],
      ['a point off the curve', { ...good.keys, p_p256dh: offCurve }, 400],
      ['a short auth', { ...good.keys, p_auth: base64Url(randomBytes(15)) }, 400],
      ['p256dh with a character of plain base64', { ...good.keys, p_p256dh: `${good.keys.p_p256dh.slice(0, 10)}+${good.keys.p_p256dh.slice(11)}` }, 400],
    ];
    for (const [what, parameters, status] of cases) {
      const answer = await strict.rpc('register_push', { p_code: 'REFUSALS', p_me: 'phone-4', ...parameters });
      assert.equal(answer.status, status, `${what}: ${JSON.stringify(answer.body)}`);
    }
    const hosts = await startServer(['--push-host', 'push.example.org']);
    try {
      const own = browserSubscription('https://push.example.org/sub/1');
      assert.equal((await hosts.rpc('register_push', { p_code: 'OWNHOST', p_me: 'p', ...own.keys })).status, 204);
      assert.equal((await hosts.rpc('register_push', { p_code: 'OWNHOST', p_me: 'p', ...good.keys })).status, 400);
    } finally {
      await hosts.stop();
    }
  } finally {
    await strict.stop();
  }
});

test('the key pair is made once and kept in the data directory', async () => {
  const first = await startServer([]);
  const firstKey = (await (await fetch(`${first.url}/app/config.json`)).json()).vapidPublicKey;
  await first.stop();
  const again = await startServer([], { root: first.root });
  const againKey = (await (await fetch(`${again.url}/app/config.json`)).json()).vapidPublicKey;
  await again.stop();
  assert.equal(againKey, firstKey);
  assert.notEqual(firstKey, vapidPublicKey);
  assert.equal(Buffer.from(firstKey, 'base64url').length, 65);
});
