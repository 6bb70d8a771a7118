// SPDX-License-Identifier: MIT
// The realtime channel of one pairing code, as the desktop app speaks it: join with this
// device's presence key, a heartbeat every 25 s, presence kept as key -> ref -> meta, the
// "thump" doorbell, and a reconnect 3 s after any failure.
'use strict';

(function (scope) {
  const heartbeatInterval = 25000;
  const reconnectDelay = 3000;

  function stringEntries(object) {
    const meta = {};
    for (const [key, value] of Object.entries(object))
      if (typeof value === 'string') meta[key] = value;
    return meta;
  }

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  // One presence object ({key: {metas: [...]}}) as key -> ref -> meta.
  function readPresence(value) {
    const result = new Map();
    if (!isObject(value)) return result;
    for (const [key, entry] of Object.entries(value)) {
      if (!isObject(entry) || !Array.isArray(entry.metas) || !entry.metas.every(isObject))
        continue;
      for (const element of entry.metas) {
        const meta = stringEntries(element);
        const ref = typeof meta.phx_ref === 'string' ? meta.phx_ref : '';
        if (!result.has(key)) result.set(key, new Map());
        result.get(key).set(ref, meta);
      }
    }
    return result;
  }

  function applyPresence(current, event, payload) {
    if (event === 'presence_state') return readPresence(payload);
    const result = new Map([...current].map(([key, refs]) => [key, new Map(refs)]));
    for (const [key, refs] of readPresence(payload.joins)) {
      if (!result.has(key)) result.set(key, new Map());
      for (const [ref, meta] of refs) result.get(key).set(ref, meta);
    }
    for (const [key, refs] of readPresence(payload.leaves)) {
      const known = result.get(key);
      if (!known) continue;
      for (const ref of refs.keys()) known.delete(ref);
      if (known.size === 0) result.delete(key);
    }
    return result;
  }

  class Channel {
    // url: the websocket address; on: {status(text), presence(map), doorbell(), joined()}.
    constructor(url, code, presenceKey, on) {
      this.url = url;
      this.code = code;
      this.presenceKey = presenceKey;
      this.on = on;
      this.topic = 'realtime:thrumlet-' + code;
      this.ref = 0;
      this.joinRef = '';
      this.joined = false;
      this.generation = 0;
      this.socket = null;
      this.timer = null;
      this.retry = null;
      this.presence = new Map();
      this.meta = null;
    }

    connect() {
      this.disconnect();
      const generation = ++this.generation;
      const socket = new WebSocket(this.url);
      this.socket = socket;
      this.on.status('connecting');
      socket.addEventListener('open', () => {
        if (generation !== this.generation) return;
        this.joinRef = this.push(this.topic, 'phx_join', {
          config: { broadcast: { self: false }, presence: { key: this.presenceKey } },
        });
      });
      socket.addEventListener('message', (event) => {
        if (generation === this.generation && typeof event.data === 'string')
          this.handle(event.data);
      });
      socket.addEventListener('close', () => {
        if (generation !== this.generation) return;
        this.joined = false;
        this.stopTimer();
        this.on.status('offline');
        this.retry = setTimeout(() => {
          if (generation === this.generation) this.connect();
        }, reconnectDelay);
      });
      this.timer = setInterval(() => this.push('phoenix', 'heartbeat', {}), heartbeatInterval);
    }

    // Leaves the channel: the server sees the presence go at once.
    disconnect() {
      ++this.generation;
      this.joined = false;
      this.stopTimer();
      clearTimeout(this.retry);
      if (this.socket) this.socket.close();
      this.socket = null;
      this.presence = new Map();
      this.on.presence(this.presence);
    }

    stopTimer() {
      clearInterval(this.timer);
      this.timer = null;
    }

    push(topic, event, payload) {
      const ref = String(++this.ref);
      if (this.socket && this.socket.readyState === WebSocket.OPEN)
        this.socket.send(JSON.stringify({ topic, event, payload, ref }));
      return ref;
    }

    track(meta) {
      this.meta = meta;
      if (this.joined)
        this.push(this.topic, 'presence', { type: 'presence', event: 'track', payload: meta });
    }

    ring() {
      if (this.joined)
        this.push(this.topic, 'broadcast', { type: 'broadcast', event: 'thump', payload: {} });
    }

    handle(text) {
      let message;
      try {
        message = JSON.parse(text);
      } catch {
        return;
      }
      if (!isObject(message) || typeof message.event !== 'string' || !isObject(message.payload))
        return;
      const { event, payload } = message;
      if (event === 'phx_reply') {
        if (message.ref !== this.joinRef) return;
        if (payload.status === 'ok') {
          this.joined = true;
          this.on.status('connected');
          if (this.meta) this.track(this.meta);
          this.on.joined();
        } else {
          this.on.status('refused');
        }
      } else if (event === 'broadcast') {
        if (payload.event === 'thump') this.on.doorbell();
      } else if (event === 'presence_state' || event === 'presence_diff') {
        this.presence = applyPresence(this.presence, event, payload);
        this.on.presence(this.presence);
      } else if (event === 'phx_error' || event === 'phx_close') {
        if (this.socket) this.socket.close();
      }
    }
  }

  scope.ThrumletChannel = { Channel, applyPresence };
})(self);
