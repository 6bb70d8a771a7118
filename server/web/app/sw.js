// SPDX-License-Identifier: MIT
// The companion's service worker: shows a notification for each heartbeat pushed while the
// page is closed or hidden, and brings the page back when it is tapped.
'use strict';

importScripts('patterns.js');

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

function pushedThump(event) {
  try {
    const data = event.data ? event.data.json() : {};
    return {
      from: typeof data.from === 'string' && data.from ? data.from : 'Partner',
      pattern: typeof data.pattern === 'string' ? data.pattern : 'heartbeat',
      code: typeof data.code === 'string' ? data.code : '',
    };
  } catch {
    return { from: 'Partner', pattern: 'heartbeat', code: '' };
  }
}

self.addEventListener('push', (event) => {
  const thump = pushedThump(event);
  const { find, catalogue, vibration } = self.ThrumletPatterns;
  const pattern = find(thump.pattern) || catalogue[0];
  event.waitUntil(self.registration.showNotification(
    `${pattern.emoji} ${pattern.name} from ${thump.from}`, {
      body: 'Tap to open Thrumlet',
      tag: 'thrumlet-' + thump.code,
      renotify: true,
      vibrate: vibration(pattern),
      icon: 'icon-192.png',
      badge: 'icon-192.png',
      data: { url: self.registration.scope },
    }));
});

self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  const url = self.registration.scope;
  event.waitUntil((async () => {
    const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    for (const client of windows) {
      if (client.url.startsWith(url)) {
        client.postMessage('mailbox');
        return client.focus();
      }
    }
    return self.clients.openWindow(url);
  })());
});
