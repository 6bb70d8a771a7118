// SPDX-License-Identifier: MIT
// The desktop app as its user meets it, for the companion tests: started on the test X
// display with a configuration home and a session bus of its own, playing into a null sink of
// its own on the test sound server; its windows read through the accessibility bus as a
// screen reader reads them, and its heart clicked with the pointer.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually } from './harness.mjs';

const appBinary = process.env.THRUMLET_APP_BINARY;
const treeBinary = process.env.THRUMLET_ACCESSIBLE_TREE;
const pulseServer = process.env.THRUMLET_TEST_PULSE_SERVER;

// Why the desktop tests cannot run here, or null when they can.
export function missingDesktop() {
  if (!process.env.DISPLAY) return 'no X display';
  if (!pulseServer) return 'no test sound server';
  if (!appBinary || !treeBinary) return 'no desktop app in this build';
  return null;
}

// A session bus and a runtime folder for the desktop alone. The accessibility bus that the
// session bus starts on demand lives in that folder; without one it would take a path in the
// home folder that every other display's test run shares.
export async function startSessionBus() {
  const runtime = mkdtempSync(join(tmpdir(), 'thrumlet-companion-runtime-'));
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1',
    `--address=unix:path=${runtime}/bus`], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let printed = '';
  daemon.stdout.on('data', (chunk) => { printed += chunk.toString('utf8'); });
  const address = await eventually(() => {
    if (daemon.exitCode !== null) throw new Error('dbus-daemon ended');
    return printed.includes('\n') ? printed.split('\n')[0] : null;
  }, 'the session bus');
  return {
    env: { XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: address },
    stop() {
      return new Promise((resolve) => {
        if (daemon.exitCode !== null) return resolve();
        daemon.once('exit', resolve);
        daemon.kill('SIGTERM');
      });
    },
  };
}

// A configuration home paired with the given code on the server, trusting the test CA, past
// the first start's offers and with its update check on this machine.
export function prepareHome(home, server, ca, key, code) {
  mkdirSync(join(home, 'thrumlet'), { recursive: true });
  writeFileSync(join(home, 'thrumlet', 'backend.conf'), `url=${server.url}\nkey=${key}\nca=${ca}\n`);
  writeFileSync(join(home, 'thrumlet', 'updates.conf'), 'feed=http://127.0.0.1:9/latest.json\n');
  writeFileSync(join(home, 'thrumlet', 'thrumlet.conf'),
    `[General]\npeople="@ByteArray([{\\"code\\":\\"${code}\\"}])"\n` +
    'loginItemOffered=true\nwelcomeShown=true\n');
}

export function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

// Input on the display, so that the desktop counts its user as active.
export function touchDisplay() {
  xdotool('mousemove', '5', '5', 'mousemove', '7', '7');
}

// The desktop app on the test display; without a tray there it shows its menu window as an
// ordinary window.
export function startDesktop(home, sink, bus) {
  const child = spawn(appBinary, [], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {
      ...process.env, ...bus.env, XDG_CONFIG_HOME: home, PULSE_SERVER: pulseServer,
      PULSE_SINK: sink, QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1', QT_QPA_PLATFORM: 'xcb',
    },
  });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk.toString('utf8'); });
  child.stderr.on('data', (chunk) => { output += chunk.toString('utf8'); });
  return {
    child,
    output: () => output,
    // The named objects of its windows, [] while it has none on the accessibility bus.
    tree() {
      try {
        return JSON.parse(execFileSync(treeBinary, [String(child.pid)], {
          encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
          env: { ...process.env, ...bus.env },
        }));
      } catch {
        return [];
      }
    },
    // The first named object that passes `match`, once there is one.
    async find(match, what, ms = 60000) {
      let seen = [];
      try {
        return await eventually(() => (seen = this.tree()).find(match), what, ms);
      } catch (error) {
        throw new Error(`${error.message} in the desktop app, which shows\n` +
          `${JSON.stringify(seen.map((object) => object.name))}\nand printed\n${output}`);
      }
    },
    names() {
      return this.tree().map((object) => object.name);
    },
    // A click with the pointer in the middle of an object found in the tree.
    click(object) {
      xdotool('mousemove', String(object.x + Math.round(object.w / 2)),
        String(object.y + Math.round(object.h / 2)), 'click', '1');
    },
    stop() {
      return new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
      });
    },
  };
}

// A null sink of its own on the test sound server and a recording of its monitor: when each
// sound began, on this process's clock.
export async function recordSink(name) {
  const env = { ...process.env, PULSE_SERVER: pulseServer };
  const module = execFileSync('pactl', ['load-module', 'module-null-sink', `sink_name=${name}`],
    { encoding: 'utf8', env }).trim();
  const rate = 16000;
  const recorder = spawn('parec', ['-d', `${name}.monitor`, '--raw', '--format=s16le',
    `--rate=${rate}`, '--channels=1', '--latency-msec=10'], { stdio: ['ignore', 'pipe', 'ignore'], env });
  // 10 ms windows; a sound starts when a loud window follows 60 ms below the threshold.
  const loud = 1000;
  const quietGap = 60;
  const onsets = [];
  let pending = Buffer.alloc(0);
  let quietSince = 0;
  let sounding = false;
  recorder.stdout.on('data', (chunk) => {
    const now = Date.now();
    pending = Buffer.concat([pending, chunk]);
    const window = rate / 100 * 2;
    const windows = Math.floor(pending.length / window);
    for (let w = 0; w < windows; ++w) {
      // The windows of one read arrived together; the last one at `now`.
      const at = now - (windows - 1 - w) * 10;
      let loudest = 0;
      for (let i = w * window; i < (w + 1) * window; i += 2)
        loudest = Math.max(loudest, Math.abs(pending.readInt16LE(i)));
      if (loudest >= loud) {
        if (!sounding && (onsets.length === 0 || at - quietSince >= quietGap)) onsets.push(at);
        sounding = true;
      } else if (sounding) {
        sounding = false;
        quietSince = at;
      }
    }
    pending = pending.subarray(windows * window);
  });
  // A null sink's monitor hands out silence at once.
  await new Promise((resolve, reject) => {
    recorder.stdout.once('data', resolve);
    recorder.once('exit', () => reject(new Error(`parec ended recording ${name}.monitor`)));
  });
  return {
    sink: name,
    onsetsSince: (since) => onsets.filter((at) => at >= since),
    async stop() {
      recorder.kill('SIGTERM');
      execFileSync('pactl', ['unload-module', module], { env });
    },
  };
}
