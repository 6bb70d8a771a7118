// SPDX-License-Identifier: MIT
// The companion page in Debian's headless Chromium, driven through the DevTools protocol,
// against a real thrumlet-server over its own TLS (a test CA) and the desktop app's
// command-line client on the same code.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { eventually, key, startServer } from './harness.mjs';
import { makeTestCa } from './test_ca.mjs';
import { openPhone, text } from './phone.mjs';

const chromium = process.env.THRUMLET_CHROMIUM ?? '/usr/bin/chromium';
const appBinary = process.env.THRUMLET_APP_BINARY;
const screenshots = process.env.THRUMLET_SCREENSHOT_DIR;
const code = 'PHONE7';

// The heartbeat pattern as the page vibrates it: 75 ms per tap, the pauses between taps.
const heartbeatVibration = [75, 105, 75, 645, 75, 105, 75];

let ca;
let server;
let browser;
let configHome;
const apps = [];

// The app's command-line client against the server, trusting the test CA.
function app(args) {
  const child = spawn(appBinary, args, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, XDG_CONFIG_HOME: configHome, QT_QPA_PLATFORM: 'offscreen' },
  });
  const lines = [];
  let pending = '';
  child.stdout.on('data', (chunk) => {
    pending += chunk.toString('utf8');
    let end;
    while ((end = pending.indexOf('\n')) >= 0) {
      lines.push(pending.slice(0, end));
      pending = pending.slice(end + 1);
    }
  });
  apps.push(child);
  return {
    child, lines,
    waitFor: (pattern, what) => eventually(() => lines.find((line) => pattern.test(line)),
      `${what} in:\n${lines.join('\n')}`, 30000),
  };
}

before(async () => {
  ca = makeTestCa();
  server = await startServer(['--tls-cert', ca.chain, '--tls-key', ca.key], { scheme: 'https' });
  configHome = mkdtempSync(join(tmpdir(), 'thrumlet-companion-app-'));
  mkdirSync(join(configHome, 'thrumlet'));
  writeFileSync(join(configHome, 'thrumlet', 'backend.conf'),
    `url=${server.url}\nkey=${key}\nca=${ca.ca}\n`);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    timeout: 120000,
    args: ['--no-sandbox', `--ignore-certificate-errors-spki-list=${ca.spkiHash}`,
           '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  for (const child of apps) child.kill('SIGTERM');
  if (browser) await browser.close();
  if (server) await server.stop();
});

test('the page pairs, sees the desktop, sends to it and feels what it sends', async () => {
  const listener = app(['--listen', code]);
  await listener.waitFor(/^status: Connected/, 'the listener joining');

  const context = await browser.createBrowserContext();
  const { page, problems, requests } = await openPhone(context, `${server.url}/app/#code=${code}`);

  // Presence both ways: the page shows the desktop, the desktop sees a phone.
  await page.waitForFunction(() => document.getElementById('presence').textContent === 'At their computer');
  assert.equal(await text(page, '#partner-name'), 'Terminal');
  assert.equal(await text(page, '#connection'), 'Live');
  await listener.waitFor(/presence: .*My phone=active/, 'the phone in the listener presence');
  assert.equal(page.url(), `${server.url}/app/`, 'the code leaves the address bar');

  // A heartbeat from the page: the listener prints it once.
  await page.click('#heart');
  await listener.waitFor(/^thump: heartbeat from My phone$/, 'the page heartbeat');
  await page.waitForFunction(() => document.getElementById('last').textContent.startsWith('Sent 💓 to Terminal at'));

  // A heartbeat from the desktop: the page vibrates in its pattern.
  const sentAt = Date.now();
  const sender = app(['--send', code, 'heartbeat']);
  await sender.waitFor(/^sent heartbeat$/, 'the desktop send');
  const storedAt = Date.now();
  await page.waitForFunction(() => window.vibrations.length > 0);
  const [vibration] = await page.evaluate(() => window.vibrations);
  assert.deepEqual(vibration.pattern, heartbeatVibration);
  console.log(`# desktop send to the page's vibrate call: ${vibration.at - sentAt} ms from starting` +
    ` thrumlet --send, ${vibration.at - storedAt} ms from its "sent" line`);
  assert.match(await text(page, '#last'), /^💓 from Terminal at /);

  // A rhythm of the sender's own, taps at 0 and 0.35 s, vibrates as the desktop plays it.
  const rhythm = app(['--send', code, 'r:0090z5']);
  await rhythm.waitFor(/^sent r:0090z5$/, 'the rhythm send');
  await page.waitForFunction(() => window.vibrations.length > 1);
  assert.deepEqual((await page.evaluate(() => window.vibrations))[1].pattern, [75, 275, 75]);
  assert.match(await text(page, '#last'), /^🫀 from Terminal at /);

  // The mailbox is taken once per device: a reload reads it again and feels nothing twice.
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('connection').textContent === 'Live');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.deepEqual(await page.evaluate(() => window.vibrations), []);
  assert.equal(listener.lines.filter((line) => line.endsWith(' from My phone')).length, 1);

  // A chip sends its own pattern.
  await page.click('.chip[data-pattern="tap"]');
  await listener.waitFor(/^thump: tap from My phone$/, 'the chip');

  if (screenshots) {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.screenshot({ path: join(screenshots, `companion-paired-${scheme}.png`) });
    }
  }
  assert.deepEqual(problems, []);
  const foreign = requests.filter((url) => !url.startsWith(`${server.url}/`));
  assert.deepEqual(foreign, [], 'every request stays with the server');
  await context.close();
});

test('the service worker shows a pushed heartbeat as a notification', async () => {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(server.url, ['notifications']);
  const { page, problems } = await openPhone(context, `${server.url}/app/`);
  await page.waitForFunction(async () => Boolean(await navigator.serviceWorker.ready));
  const session = await page.createCDPSession();
  const registrations = [];
  session.on('ServiceWorker.workerRegistrationUpdated', (event) => registrations.push(...event.registrations));
  await session.send('ServiceWorker.enable');
  const registration = await eventually(() => registrations.find((r) => r.scopeURL === `${server.url}/app/`),
    'the service worker registration');
  await session.send('ServiceWorker.deliverPushMessage', {
    origin: server.url,
    registrationId: registration.registrationId,
    data: JSON.stringify({ code, from: "Dad's desk", pattern: 'heartbeat' }),
  });
  const shown = await eventually(() => page.evaluate(async () => {
    const notifications = await (await navigator.serviceWorker.ready).getNotifications();
    return notifications.map((n) => ({ title: n.title, vibrate: [...n.vibrate], tag: n.tag }));
  }).then((list) => (list.length > 0 ? list : null)), 'the notification');
  assert.deepEqual(shown, [{ title: "💓 Heartbeat from Dad's desk", vibrate: heartbeatVibration, tag: `thrumlet-${code}` }]);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the join form cleans the code and names what is wrong', async () => {
  const context = await browser.createBrowserContext();
  const { page, problems } = await openPhone(context, `${server.url}/app/`);
  await page.waitForSelector('#join:not([hidden])');
  if (screenshots) {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.screenshot({ path: join(screenshots, `companion-join-${scheme}.png`) });
    }
  }
  await page.type('#code-input', 'ab-1');
  await page.click('button[type="submit"]');
  assert.equal(await text(page, '#join-error'), 'A code has at least 6 letters or digits.');
  await page.$eval('#code-input', (input) => { input.value = ''; });
  await page.type('#code-input', ' k7pq-2m ');
  await page.type('#name-input', 'Anna');
  await page.click('button[type="submit"]');
  await page.waitForSelector('#paired:not([hidden])');
  assert.equal(await text(page, '#presence'), 'Code K7PQ2M');
  assert.equal(await page.evaluate(() => localStorage.getItem('thrumlet.code')), 'K7PQ2M');
  // Every control has a name a screen reader can say.
  const unnamed = await page.$$eval('button, input', (controls) => controls
    .filter((c) => !c.hidden && !c.closest('[hidden]'))
    .filter((c) => !(c.getAttribute('aria-label') || c.labels?.length || c.textContent.trim()))
    .map((c) => c.outerHTML));
  assert.deepEqual(unnamed, []);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the invitation page opens the page on its code with no typing', async () => {
  const context = await browser.createBrowserContext();
  const { page, problems, requests } = await openPhone(context, `${server.url}/join/INV1TE`);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
    page.click('a[href$="/app/#code=INV1TE"]')]);
  await page.waitForSelector('#paired:not([hidden])');
  assert.equal(await text(page, '#presence'), 'Code INV1TE');
  assert.equal(await page.evaluate(() => localStorage.getItem('thrumlet.code')), 'INV1TE');
  assert.equal(page.url(), `${server.url}/app/`, 'the code leaves the address bar');
  // What reaches the server: the fragment stays in the browser.
  const sent = requests.map((url) => url.split('#')[0]).filter((url) => url.includes('INV1TE'));
  assert.deepEqual(sent, [`${server.url}/join/INV1TE`], 'only the invitation carries the code');
  assert.ok(!server.output().includes('INV1TE'), 'nor does the log');
  assert.deepEqual(problems, []);
  await context.close();
});
