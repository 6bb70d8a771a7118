// SPDX-License-Identifier: MIT
// Starts thrumlet-server and the app's command-line client for the npm peers to talk to.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const key = process.env.THRUMLET_KEY;

// The presence key the app shows for a private device id.
export function deviceKey(privateId) {
  return createHash('sha256').update(privateId, 'utf8').digest('hex');
}
const serverBinary = process.env.THRUMLET_SERVER_BINARY;
const appBinary = process.env.THRUMLET_APP_BINARY;

// Collects a child's output lines and lets a test wait for one.
class Lines {
  constructor(child) {
    this.lines = [];
    this.waiters = [];
    let pending = '';
    child.stdout.on('data', (chunk) => {
      pending += chunk.toString('utf8');
      let end;
      while ((end = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        this.lines.push(line);
        for (const waiter of [...this.waiters]) waiter(line);
      }
    });
  }

  waitFor(pattern, ms = 15000) {
    const found = this.lines.find((line) => pattern.test(line));
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`no line matching ${pattern} in:\n${this.lines.join('\n')}`));
      }, ms);
      const waiter = (line) => {
        if (!pattern.test(line)) return;
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== waiter);
        resolve(line);
      };
      this.waiters.push(waiter);
    });
  }
}

// extraArgs go to thrumlet-server; ready is a line to wait for after the listening one.
export async function startServer(extraArgs = [], ready = null) {
  const root = mkdtempSync(join(tmpdir(), 'thrumlet-conformance-'));
  const child = spawn(serverBinary,
    ['--listen', '127.0.0.1:0', '--data', join(root, 'data'), ...extraArgs], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
  const lines = new Lines(child);
  const line = await lines.waitFor(/listening on 127\.0\.0\.1:\d+/);
  if (ready) await lines.waitFor(ready);
  const port = Number(line.match(/127\.0\.0\.1:(\d+)/)[1]);
  const configHome = join(root, 'config');
  mkdirSync(join(configHome, 'thrumlet'), { recursive: true });
  writeFileSync(join(configHome, 'thrumlet', 'backend.conf'),
    `url=http://127.0.0.1:${port}\nkey=${key}\n`);
  const apps = [];
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    // The app's command-line client, pointed at this server.
    app(args) {
      const app = spawn(appBinary, args, {
        stdio: ['ignore', 'pipe', 'inherit'],
        env: { ...process.env, XDG_CONFIG_HOME: configHome, QT_QPA_PLATFORM: 'offscreen' },
      });
      apps.push(app);
      const appLines = new Lines(app);
      appLines.exited = new Promise((resolve) => app.on('exit', (code) => resolve(code)));
      return appLines;
    },
    async stop() {
      for (const app of apps) app.kill('SIGKILL');
      child.kill('SIGTERM');
      await new Promise((resolve) => child.on('exit', resolve));
      rmSync(root, { recursive: true, force: true });
    },
  };
}

export function waitUntil(check, what, ms = 15000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      const value = check();
      if (value) return resolve(value);
      if (Date.now() - started > ms) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 20);
    };
    poll();
  });
}
