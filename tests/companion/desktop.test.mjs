// SPDX-License-Identifier: MIT
// The desktop app (its windows on the test display, its sound in a null sink) and the phone
// page (Debian's headless Chromium) paired on one code through a real thrumlet-server over
// its own TLS: each shows the other's presence, each feels what the other sends, and what
// waits in the mailbox is felt once on each device across restarts and reloads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { eventually, key, startServer } from './harness.mjs';
import { makeTestCa } from './test_ca.mjs';
import {
  missingDesktop, prepareHome, recordSink, startDesktop, startSessionBus, touchDisplay,
} from './desktop.mjs';
import { openPhone, text } from './phone.mjs';

const chromium = process.env.THRUMLET_CHROMIUM ?? '/usr/bin/chromium';
const heartbeatVibration = [75, 105, 75, 645, 75, 105, 75];
// The taps the desktop sounds for a heartbeat, and the milliseconds between them.
const heartbeatTaps = 4;
const heartbeatGaps = [180, 720, 180];
const missing = missingDesktop();
const required = process.env.THRUMLET_TEST_SERVICES_REQUIRED === '1';

let ca;
let server;
let browser;
let sink;
let bus;
const desktops = [];
// Folders this file made, removed at the end.
const folders = [];

function desktop(home) {
  const app = startDesktop(home, sink.sink, bus);
  desktops.push(app);
  return app;
}

const isHeart = (object) => object.role === 'push button' && object.name === 'Send a heartbeat';

// What the browser does when the phone's screen goes off or another app comes to the front.
function setVisibility(page, state) {
  return page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { value, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const waitingHint = "It plays as soon as you're back at the computer";

// A heartbeat that reached the app: it waits for someone at the computer (the hint stands
// where the activity line goes) or plays at once, and is named on the activity line then.
async function feltOnce(app, line, since, taps, what) {
  await app.find((object) => object.name.startsWith(line) || object.name === waitingHint,
    `${what} received`);
  await heardOnce(since, taps, what);
  await app.find((object) => object.name.startsWith(line), `${what} on the activity line`);
}

// The app plays a heartbeat while someone uses the computer: the pointer moves until the
// taps of one delivery are heard, and on a while longer, in which nothing more may sound.
// It is then known as felt, also to a later start.
async function heardOnce(since, taps, what) {
  await eventually(() => {
    touchDisplay();
    return sink.onsetsSince(since).length >= taps;
  }, `${what} played`, 30000);
  for (let i = 0; i < 15; ++i) {
    touchDisplay();
    await sleep(200);
  }
  assert.equal(sink.onsetsSince(since).length, taps, `${what} played once`);
}

// A started app has played what it is going to play once it has joined, read its mailbox,
// seen the phone and had someone at the computer for a while.
async function settled(app) {
  await app.find((object) => object.name === 'On their phone', 'the phone on the card');
  for (let i = 0; i < 15; ++i) {
    touchDisplay();
    await sleep(200);
  }
}

// A desktop app and a phone page on a fresh code, each showing the other as present.
async function pairUp(code) {
  const home = mkdtempSync(join(tmpdir(), 'thrumlet-companion-desktop-'));
  folders.push(home);
  prepareHome(home, server, ca.ca, key, code);
  touchDisplay();
  const app = desktop(home);
  const context = await browser.createBrowserContext();
  const phone = await openPhone(context, `${server.url}/app/#code=${code}`);
  await phone.page.waitForFunction(() =>
    document.getElementById('presence').textContent === 'At their computer');
  await app.find((object) => object.name === 'On their phone', 'the phone on the card');
  return { home, app, context, phone, computer: await text(phone.page, '#partner-name') };
}

before(async () => {
  if (missing) return;
  ca = makeTestCa();
  server = await startServer(['--tls-cert', ca.chain, '--tls-key', ca.key], { scheme: 'https' });
  sink = await recordSink(`companion_desktop_${process.pid}`);
  bus = await startSessionBus();
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    timeout: 120000,
    args: ['--no-sandbox', `--ignore-certificate-errors-spki-list=${ca.spkiHash}`],
  });
});

after(async () => {
  for (const app of desktops) await app.stop();
  if (browser) await browser.close();
  if (bus) await bus.stop();
  if (sink) await sink.stop();
  if (server) await server.stop();
  if (ca) folders.push(dirname(ca.ca));
  if (server) folders.push(server.root);
  if (bus) folders.push(bus.env.XDG_RUNTIME_DIR);
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

test('a desktop app and the phone page paired through a real server', { skip: !required && missing }, async () => {
  assert.equal(missing, null, missing);
  const paired = await pairUp('DESK26');
  const { home, context, computer } = paired;
  let { app, phone } = paired;
  const { page } = phone;

  // Presence both ways: the page shows the computer, the card on the computer the phone.
  assert.notEqual(computer, 'Waiting to join');
  assert.ok(app.names().includes('My phone'), app.names().join('\n'));

  // The computer's heart: the page vibrates once, in the desktop's timings.
  const heart = await app.find(isHeart, 'the heart');
  const clickedAt = Date.now();
  app.click(heart);
  await page.waitForFunction(() => window.vibrations.length > 0);
  const [vibration] = await page.evaluate(() => window.vibrations);
  assert.deepEqual(vibration.pattern, heartbeatVibration);
  console.log(`desktop heart click to the page's vibrate call: ${vibration.at - clickedAt} ms`);
  assert.ok((await text(page, '#last')).startsWith(`💓 from ${computer} at `));

  // The page's heart: the computer says so and plays it to the user at it (moving the
  // pointer); someone away from it hears it when they are back.
  let since = Date.now();
  await page.click('#heart');
  await feltOnce(app, '💓 from My phone at ', since, heartbeatTaps, 'the heartbeat');
  const onsets = sink.onsetsSince(since);
  const gaps = onsets.slice(1).map((at, i) => at - onsets[i]);
  assert.ok(gaps.every((gap, i) => Math.abs(gap - heartbeatGaps[i]) <= 60),
    `the taps' gaps ${gaps} are those of a heartbeat`);

  // Sent while the computer is off: played once when it starts, never again.
  await app.stop();
  await page.waitForFunction(() => document.getElementById('presence').textContent === 'Offline');
  await page.click('#heart');
  await page.waitForFunction((name) => document.getElementById('last').textContent ===
    `Saved 💓. ${name} gets it when they're back online.`, {}, computer);
  since = Date.now();
  app = desktop(home);
  await feltOnce(app, '💓 from My phone at ', since, heartbeatTaps, 'the waiting heartbeat');
  await app.stop();
  since = Date.now();
  app = desktop(home);
  await settled(app);
  assert.deepEqual(sink.onsetsSince(since), [], 'a restart plays nothing again');
  assert.ok(!app.names().some((name) => name.includes('from My phone')), app.names().join('\n'));
  await page.click('.chip[data-pattern="tap"]');
  await feltOnce(app, '👆 from My phone at ', since, 1, 'the tap alone');

  // Sent while the page is hidden (the screen off, another app in front): it leaves the
  // channel, and feels the heartbeat once it is shown again.
  await setVisibility(page, 'hidden');
  await app.find((object) => object.name === 'Offline', 'the hidden phone gone from the card');
  app.click(await app.find(isHeart, 'the heart'));
  await app.find((object) => object.name.startsWith('Saved 💓.'), 'the saved line');
  await setVisibility(page, 'visible');
  await page.waitForFunction(() => window.vibrations.length > 1);
  await app.find((object) => object.name === 'On their phone', 'the phone back on the card');
  assert.deepEqual((await page.evaluate(() => window.vibrations)).slice(1).map((v) => v.pattern),
    [heartbeatVibration]);

  // Sent while the page is closed, with the card's chip: felt once when it opens again, not
  // after a reload.
  const { problems, requests } = phone;
  await page.close();
  await app.find((object) => object.name === 'Offline', 'the phone gone from the card');
  app.click(await app.find((object) => object.role === 'push button' && object.name === 'Send Tap',
    'the tap chip'));
  await app.find((object) => object.name.startsWith('Saved 👆.'), 'the saved line');
  phone = await openPhone(context, `${server.url}/app/`);
  await phone.page.waitForFunction(() => window.vibrations.length > 0);
  assert.deepEqual(await phone.page.evaluate(() => window.vibrations.map((v) => v.pattern)), [[75]]);
  await phone.page.reload({ waitUntil: 'load' });
  await phone.page.waitForFunction(() => document.getElementById('presence').textContent === 'At their computer');
  await sleep(2000);
  assert.deepEqual(await phone.page.evaluate(() => window.vibrations), []);

  assert.deepEqual([...problems, ...phone.problems], []);
  const foreign = [...requests, ...phone.requests].filter((url) => !url.startsWith(`${server.url}/`));
  assert.deepEqual(foreign, [], 'every request stays with the server');
  await app.stop();
  await context.close();
});

// THRUMLET_COMPANION_ROUNDS=N: the milliseconds from a click on the desktop's heart to the
// page's vibrate call, N times (bench/companion_latency.sh).
const rounds = Number(process.env.THRUMLET_COMPANION_ROUNDS ?? 0);
test('measured: desktop heart to the page vibrating', { skip: (missing || rounds === 0) &&
  'set THRUMLET_COMPANION_ROUNDS to measure' }, async () => {
  const { app, context, phone } = await pairUp('MEAS26');
  const heart = await app.find(isHeart, 'the heart');
  const figures = [];
  for (let round = 0; round < rounds; ++round) {
    // The page feels at most ten heartbeats a minute from one code.
    await sleep(6500);
    const before = await phone.page.evaluate(() => window.vibrations.length);
    const clickedAt = Date.now();
    app.click(heart);
    await phone.page.waitForFunction((count) => window.vibrations.length > count, before);
    const at = await phone.page.evaluate((count) => window.vibrations[count].at, before);
    figures.push(at - clickedAt);
    console.log(`round ${round + 1}: ${at - clickedAt} ms`);
  }
  const sorted = [...figures].sort((a, b) => a - b);
  const n = sorted.length;
  const median = n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  console.log(`desktop heart click to the page's vibrate call: median ${median} ms, least ` +
    `${sorted[0]}, most ${sorted[n - 1]}, ${n} rounds`);
  await app.stop();
  await context.close();
});
