// SPDX-License-Identifier: MIT
// The phone companion: pairs with one code, shows the other side's presence, sends
// heartbeats and feels them (vibration, and sound where the browser allows it). While the
// page is hidden it leaves the channel, so the server sends a push notification instead.
'use strict';

(function () {
  const { catalogue, find, burstTimes, thumpTimes, vibration } = self.ThrumletPatterns;
  const { Channel } = self.ThrumletChannel;

  const idleSeconds = 120;
  const presenceRefresh = 15000;
  const rateWindow = 60000;
  const rateLimit = 10;
  const maxPerPeek = 500;
  const pauseBetweenPatterns = 0.6;
  const minimumCodeLength = 6;
  const maximumNameLength = 64;

  const storage = {
    get(key) {
      try { return localStorage.getItem('thrumlet.' + key); } catch { return null; }
    },
    set(key, value) {
      try {
        if (value === null) localStorage.removeItem('thrumlet.' + key);
        else localStorage.setItem('thrumlet.' + key, value);
      } catch { /* private browsing: the page still works for this visit */ }
    },
  };

  const $ = (id) => document.getElementById(id);
  const view = {
    connection: $('connection'), join: $('join'), joinForm: $('join-form'),
    codeInput: $('code-input'), nameInput: $('name-input'), joinError: $('join-error'),
    paired: $('paired'), avatar: $('avatar'), partnerName: $('partner-name'),
    presenceDot: $('presence-dot'), presence: $('presence'), heart: $('heart'),
    chips: $('chips'), last: $('last'), notify: $('notify'), leave: $('leave'),
  };

  const state = {
    config: null,
    myID: null,
    presenceKey: null,
    code: storage.get('code'),
    myName: storage.get('name') || 'My phone',
    partnerName: storage.get('partnerName'),
    channel: null,
    presence: new Map(),
    pushable: false,
    connection: 'connecting',
    myState: '',
    lastInput: Date.now(),
    received: [],
    handedOn: new Set(),
    reading: false,
    readAgain: false,
    audio: null,
  };

  // --- Words -------------------------------------------------------------------------

  function timeOfDay() {
    return new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  }

  function displayName() {
    return state.partnerName || 'Code ' + state.code;
  }

  function graphemeCount(text) {
    if (typeof Intl.Segmenter === 'function')
      return [...new Intl.Segmenter().segment(text)].length;
    return [...text].length;
  }

  // Upper case, then only letters and digits: what the desktop app accepts as a code.
  function cleanCode(text) {
    return text.toUpperCase().replace(/[^\p{L}\p{N}]/gu, '');
  }

  function initials(name) {
    const pieces = (name || '').split(' ').filter((piece) => piece.length > 0).slice(0, 2);
    const letters = pieces.map((piece) => [...piece][0]).join('').toUpperCase();
    return letters || '?';
  }

  const gradients = [
    ['rgb(255 140 115)', 'rgb(237 77 92)'], ['rgb(158 128 255)', 'rgb(107 77 230)'],
    ['rgb(77 204 191)', 'rgb(26 148 158)'], ['rgb(102 168 255)', 'rgb(51 107 235)'],
    ['rgb(255 191 89)', 'rgb(242 133 51)'], ['rgb(242 128 204)', 'rgb(199 71 168)'],
  ];

  function gradientOf(code) {
    let h = 0;
    for (const c of code) h = (h * 31 + c.codePointAt(0)) % 65536;
    return gradients[h % 6];
  }

  // --- Remote calls ------------------------------------------------------------------

  async function rpc(name, parameters) {
    try {
      const response = await fetch('/rest/v1/rpc/' + name, {
        method: 'POST',
        headers: { apikey: state.config.key, 'Content-Type': 'application/json' },
        body: JSON.stringify(parameters),
        cache: 'no-store',
      });
      if (!response.ok) return { ok: false };
      const text = await response.text();
      let value = null;
      try { value = text ? JSON.parse(text) : null; } catch { value = null; }
      return { ok: true, value };
    } catch {
      return { ok: false };
    }
  }

  // --- Presence ----------------------------------------------------------------------

  function partner() {
    let best = null;
    for (const [key, refs] of state.presence) {
      if (key === state.presenceKey) continue;
      for (const meta of refs.values())
        if (best === null || (meta.at || '') > (best.at || '')) best = meta;
    }
    return best;
  }

  function ownMeta(now) {
    return { name: state.myName, state: state.myState, at: now.toISOString().slice(0, 19) + 'Z',
             device: 'phone' };
  }

  function updateOwnPresence() {
    const idle = (Date.now() - state.lastInput) / 1000;
    const next = idle < idleSeconds ? 'active' : 'away';
    if (next === state.myState) return;
    state.myState = next;
    if (state.channel) state.channel.track(ownMeta(new Date()));
  }

  function presenceChanged(map) {
    state.presence = map;
    const meta = partner();
    if (meta && typeof meta.name === 'string' && meta.name !== state.partnerName) {
      state.partnerName = meta.name;
      storage.set('partnerName', meta.name);
    }
    if (!meta && state.channel && state.channel.joined) askPush();
    render();
  }

  async function askPush() {
    const answer = await rpc('has_push', { p_code: state.code, p_me: state.myID });
    state.pushable = answer.ok && answer.value === true;
    render();
  }

  // --- Mailbox -----------------------------------------------------------------------

  // Peeks, hands on what was not handed on before, then acknowledges every row it was given,
  // so that an answer lost on the way is given again and known by its ids.
  async function readMailbox() {
    if (state.reading) {
      state.readAgain = true;
      return;
    }
    state.reading = true;
    let more = false;
    do {
      state.readAgain = false;
      const code = state.code;
      const answer = await rpc('peek_thumps', { p_code: code, p_me: state.myID });
      if (!answer.ok || code !== state.code) break;
      const rows = Array.isArray(answer.value) && answer.value.every(
        (row) => row !== null && typeof row === 'object' && !Array.isArray(row))
        ? answer.value : [];
      const idOf = (row) => (Number.isInteger(row.id) ? row.id : 0);
      rows.sort((a, b) => idOf(a) - idOf(b));
      const fresh = rows.filter((row) => !Number.isInteger(row.id) || !state.handedOn.has(row.id));
      state.handedOn = new Set(rows.filter((row) => Number.isInteger(row.id)).map((row) => row.id));
      const thumps = fresh.filter((row) => typeof row.pattern === 'string').map((row) => ({
        pattern: row.pattern,
        from: typeof row.from_name === 'string' ? row.from_name : 'Partner',
      }));
      if (thumps.length > 0) received(thumps);
      const ids = rows.filter((row) => Number.isInteger(row.id)).map((row) => row.id);
      let acknowledged = false;
      if (ids.length > 0)
        acknowledged = (await rpc('ack_thumps', { p_code: code, p_me: state.myID, p_ids: ids })).ok;
      more = acknowledged && rows.length >= maxPerPeek && fresh.length > 0;
    } while (more || state.readAgain);
    state.reading = false;
  }

  function allowed(now) {
    state.received = state.received.filter((t) => now - t <= rateWindow);
    if (state.received.length >= rateLimit) return false;
    state.received.push(now);
    return true;
  }

  function received(thumps) {
    const items = [];
    for (const thump of thumps) {
      if (!allowed(Date.now())) continue;
      const pattern = find(thump.pattern);
      if (pattern) items.push({ pattern, from: thump.from });
    }
    if (items.length === 0) return;
    const lastItem = items[items.length - 1];
    view.last.textContent = items.length === 1
      ? `${lastItem.pattern.emoji} from ${lastItem.from} at ${timeOfDay()}`
      : `${items.length} thumps from ${lastItem.from} while you were away`;
    feel(items.slice(-3).map((item) => item.pattern));
  }

  // --- Feeling -----------------------------------------------------------------------

  // The patterns one after another: one vibration list, and the thumps on the sound clock.
  function feel(patterns) {
    const list = [];
    let offset = 0;
    const sounds = [];
    for (const pattern of patterns) {
      const steps = vibration(pattern);
      if (list.length > 0) list.push(Math.round(pauseBetweenPatterns * 1000));
      list.push(...steps);
      for (const t of thumpTimes(burstTimes(pattern))) sounds.push(offset + t);
      const bursts = burstTimes(pattern);
      offset += bursts[bursts.length - 1] + pauseBetweenPatterns;
    }
    if (typeof navigator.vibrate === 'function') navigator.vibrate(list);
    playThumps(sounds);
    view.heart.classList.add('pulse');
    setTimeout(() => view.heart.classList.remove('pulse'), 300);
  }

  // Browsers start sound only after a touch on the page, so the context is made then.
  function unlockAudio() {
    const Context = self.AudioContext || self.webkitAudioContext;
    if (!Context) return;
    if (!state.audio) state.audio = new Context();
    if (state.audio.state === 'suspended') state.audio.resume();
  }

  // The desktop's thump: a 120 ms sine falling from 170 to 85 Hz, with a short rise.
  function playThumps(times) {
    const audio = state.audio;
    if (!audio || audio.state !== 'running') return;
    const start = audio.currentTime + 0.05;
    for (const t of times) {
      const at = start + t;
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.frequency.setValueAtTime(170, at);
      oscillator.frequency.setTargetAtTime(85, at, 0.03);
      gain.gain.setValueAtTime(0, at);
      gain.gain.linearRampToValueAtTime(0.35, at + 0.006);
      gain.gain.setTargetAtTime(0, at + 0.006, 0.03);
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start(at);
      oscillator.stop(at + 0.12);
    }
  }

  // --- Sending -----------------------------------------------------------------------

  async function send(pattern) {
    const name = displayName();
    view.last.textContent = `Sending ${pattern.emoji} to ${name}…`;
    const answer = await rpc('send_thump', {
      p_code: state.code, p_sender: state.myID, p_from: state.myName, p_pattern: pattern.id,
    });
    if (!answer.ok) {
      view.last.textContent = "Couldn't send. Check your internet.";
      return;
    }
    if (state.channel) state.channel.ring();
    view.last.textContent = partner()
      ? `Sent ${pattern.emoji} to ${name} at ${timeOfDay()}`
      : `Saved ${pattern.emoji}. ${name} gets it when they're back online.`;
  }

  // --- Push notifications --------------------------------------------------------------

  function base64UrlBytes(text) {
    const base64 = text.replace(/-/g, '+').replace(/_/g, '/');
    const binary = atob(base64 + '='.repeat((4 - (base64.length % 4)) % 4));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  }

  function pushSupported() {
    return 'serviceWorker' in navigator && 'PushManager' in self && 'Notification' in self &&
      state.config && typeof state.config.vapidPublicKey === 'string';
  }

  async function currentSubscription() {
    const registration = await navigator.serviceWorker.ready;
    return registration.pushManager.getSubscription();
  }

  async function registerSubscription(subscription) {
    const { endpoint, keys } = subscription.toJSON();
    const answer = await rpc('register_push', {
      p_code: state.code, p_me: state.myID, p_endpoint: endpoint,
      p_p256dh: keys.p256dh, p_auth: keys.auth,
    });
    return answer.ok;
  }

  async function subscribe() {
    view.notify.disabled = true;
    try {
      if ((await Notification.requestPermission()) !== 'granted') {
        view.last.textContent = 'Notifications are turned off for this page in the browser.';
        return;
      }
      const registration = await navigator.serviceWorker.ready;
      let subscription = await registration.pushManager.getSubscription();
      if (!subscription)
        subscription = await registration.pushManager.subscribe({
          userVisibleOnly: true,
          applicationServerKey: base64UrlBytes(state.config.vapidPublicKey),
        });
      view.last.textContent = (await registerSubscription(subscription))
        ? 'This phone gets a notification for each heartbeat while the page is closed.'
        : "Couldn't turn on notifications. Try again later.";
    } catch {
      view.last.textContent = "Couldn't turn on notifications in this browser.";
    } finally {
      view.notify.disabled = false;
      renderNotify();
    }
  }

  async function renderNotify() {
    if (!pushSupported() || !state.code) {
      view.notify.hidden = true;
      return;
    }
    const subscription = Notification.permission === 'granted' ? await currentSubscription() : null;
    view.notify.hidden = subscription !== null;
  }

  function sameBytes(buffer, bytes) {
    const view = buffer ? new Uint8Array(buffer) : new Uint8Array();
    return view.length === bytes.length && view.every((b, i) => b === bytes[i]);
  }

  // A subscription outlives the page: tell the server again, for the code held now. One made
  // for an earlier server key (the operator rotated it) is replaced by one for the current.
  async function refreshSubscription() {
    if (!pushSupported() || Notification.permission !== 'granted') return;
    let subscription = await currentSubscription();
    if (!subscription) return;
    const serverKey = base64UrlBytes(state.config.vapidPublicKey);
    if (!sameBytes(subscription.options.applicationServerKey, serverKey)) {
      try {
        await subscription.unsubscribe();
        const registration = await navigator.serviceWorker.ready;
        subscription = await registration.pushManager.subscribe({
          userVisibleOnly: true, applicationServerKey: serverKey,
        });
      } catch {
        renderNotify();
        return;
      }
    }
    await registerSubscription(subscription);
  }

  // --- The channel ---------------------------------------------------------------------

  function socketUrl() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    return `${scheme}//${location.host}/realtime/v1/websocket?apikey=` +
      `${encodeURIComponent(state.config.key)}&vsn=1.0.0`;
  }

  function openChannel() {
    if (state.channel) state.channel.disconnect();
    state.presence = new Map();
    state.channel = new Channel(socketUrl(), state.code, state.presenceKey, {
      status(text) { state.connection = text; render(); },
      presence: presenceChanged,
      doorbell: readMailbox,
      joined: readMailbox,
    });
    state.myState = '';
    updateOwnPresence();
    if (document.visibilityState === 'visible') state.channel.connect();
  }

  async function pair(code, name) {
    if (state.code && state.code !== code) await leave();
    state.code = code;
    state.myName = name;
    storage.set('code', code);
    storage.set('name', name);
    openChannel();
    refreshSubscription();
    render();
  }

  async function leave() {
    const code = state.code;
    if (state.channel) state.channel.disconnect();
    state.channel = null;
    state.code = null;
    state.partnerName = null;
    state.pushable = false;
    state.handedOn = new Set();
    storage.set('code', null);
    storage.set('partnerName', null);
    if (code) await rpc('unregister_push', { p_code: code, p_me: state.myID });
    render();
  }

  // --- Drawing -------------------------------------------------------------------------

  const connectionWords = {
    connecting: 'Connecting…', connected: 'Live', offline: 'Offline, retrying…',
    refused: 'Join failed', paused: 'Paused',
  };

  function presenceWords(meta) {
    if (!state.partnerName) return 'Code ' + state.code;
    if (meta) {
      if (meta.state !== 'active') return 'Away';
      return meta.device === 'phone' || meta.device === 'iPhone'
        ? 'On their phone' : 'At their computer';
    }
    return state.pushable ? 'Phone · gets a notification' : 'Offline';
  }

  function render() {
    const paired = Boolean(state.code);
    view.join.hidden = paired;
    view.paired.hidden = !paired;
    view.connection.textContent = paired ? connectionWords[state.connection] : 'Not paired';
    view.connection.classList.toggle('live', paired && state.connection === 'connected');
    if (!paired) return;
    const meta = partner();
    const name = state.partnerName;
    view.partnerName.textContent = name || 'Waiting to join';
    view.avatar.textContent = initials(name);
    const [from, to] = gradientOf(state.code);
    view.avatar.style.setProperty('--avatar-a', from);
    view.avatar.style.setProperty('--avatar-b', to);
    view.presence.textContent = presenceWords(meta);
    const active = Boolean(meta) && meta.state === 'active';
    view.presenceDot.className = 'dot ' + (active ? 'active' : meta ? 'away' : 'offline');
    view.heart.setAttribute('aria-label', 'Send a heartbeat to ' + displayName());
  }

  function buildChips() {
    for (const pattern of catalogue) {
      const chip = document.createElement('button');
      chip.type = 'button';
      chip.className = 'chip';
      chip.textContent = pattern.emoji;
      chip.title = 'Send ' + pattern.name;
      chip.setAttribute('aria-label', 'Send ' + pattern.name);
      chip.dataset.pattern = pattern.id;
      chip.addEventListener('click', () => send(pattern));
      view.chips.append(chip);
    }
  }

  // --- Start ---------------------------------------------------------------------------

  function codeFromLink() {
    const fragment = new URLSearchParams(location.hash.slice(1));
    const code = fragment.get('code');
    if (code === null) return null;
    history.replaceState(null, '', location.pathname);
    const cleaned = cleanCode(code);
    return graphemeCount(cleaned) >= minimumCodeLength && cleaned.length <= 64 ? cleaned : null;
  }

  async function deviceIdentity() {
    let id = storage.get('deviceID');
    if (!id) {
      id = crypto.randomUUID();
      storage.set('deviceID', id);
    }
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(id));
    const key = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
    return { id, key };
  }

  async function start() {
    buildChips();
    view.nameInput.value = storage.get('name') || '';
    if ('serviceWorker' in navigator)
      navigator.serviceWorker.register('sw.js').catch(() => {});
    try {
      const response = await fetch('config.json', { cache: 'no-store' });
      state.config = await response.json();
    } catch {
      view.connection.textContent = "Can't reach the server";
      return;
    }
    const identity = await deviceIdentity();
    state.myID = identity.id;
    state.presenceKey = identity.key;

    view.joinForm.addEventListener('submit', (event) => {
      event.preventDefault();
      unlockAudio();
      const code = cleanCode(view.codeInput.value);
      if (graphemeCount(code) < minimumCodeLength || code.length > 64) {
        view.joinError.textContent = 'A code has at least 6 letters or digits.';
        return;
      }
      view.joinError.textContent = '';
      const name = view.nameInput.value.trim().slice(0, maximumNameLength) || 'My phone';
      pair(code, name);
    });
    view.heart.addEventListener('click', () => { unlockAudio(); send(catalogue[0]); });
    view.chips.addEventListener('click', unlockAudio);
    view.notify.addEventListener('click', subscribe);
    view.leave.addEventListener('click', () => { leave(); renderNotify(); });
    for (const kind of ['pointerdown', 'keydown']) {
      document.addEventListener(kind, () => {
        state.lastInput = Date.now();
        updateOwnPresence();
      }, { passive: true });
    }
    setInterval(updateOwnPresence, presenceRefresh);
    document.addEventListener('visibilitychange', () => {
      if (!state.channel) return;
      if (document.visibilityState === 'visible') {
        state.lastInput = Date.now();
        state.myState = '';
        updateOwnPresence();
        state.channel.connect();
      } else {
        state.channel.disconnect();
        state.connection = 'paused';
        render();
      }
    });
    if ('serviceWorker' in navigator)
      navigator.serviceWorker.addEventListener('message', (event) => {
        if (event.data === 'mailbox' && state.channel && state.channel.joined) readMailbox();
      });

    const linked = codeFromLink();
    if (linked) {
      await pair(linked, state.myName);
    } else if (state.code) {
      openChannel();
      refreshSubscription();
    }
    render();
    renderNotify();
  }

  start();
})();
