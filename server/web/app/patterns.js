// SPDX-License-Identifier: MIT
// The heartbeat patterns, as the desktop app knows them: the catalogue, the "r:" rhythm
// codes, and when a pattern's taps are felt. Shared by the page and the service worker.
'use strict';

(function (scope) {
  const catalogue = [
    { id: 'heartbeat', emoji: '💓', name: 'Heartbeat',
      events: [[0.0, 1.0], [0.18, 0.7], [0.9, 1.0], [1.08, 0.7]] },
    { id: 'tap', emoji: '👆', name: 'Tap', events: [[0.0, 0.7]] },
    { id: 'double', emoji: '✌️', name: 'Double tap', events: [[0.0, 1.0], [0.25, 1.0]] },
  ];

  // A felt tap is three bursts 25 ms apart; a tap waits for the one before it.
  const burstGap = 0.025;
  const burstsPerPulse = 3;
  // Bursts closer than this to the last sounded one make no sound of their own.
  const thumpMergeWindow = 0.1;
  const rhythmMaxSeconds = 4.0;

  function base36Digit(c) {
    if (c >= '0' && c <= '9') return c.charCodeAt(0) - 48;
    const lower = c.toLowerCase();
    if (lower >= 'a' && lower <= 'z') return lower.charCodeAt(0) - 87;
    return -1;
  }

  // Two characters of a rhythm group as a whole number: an optional sign, then base 36.
  function groupTime(text) {
    let sign = 1;
    let digits = text;
    if (text[0] === '+' || text[0] === '-') {
      sign = text[0] === '-' ? -1 : 1;
      digits = text.slice(1);
    }
    if (digits.length === 0) return null;
    let value = 0;
    for (const c of digits) {
      const digit = base36Digit(c);
      if (digit < 0) return null;
      value = value * 36 + digit;
    }
    return sign * value;
  }

  function decodeRhythm(id) {
    const code = id.slice(2);
    if (!/^[\x00-\x7f]*$/.test(code)) return null;
    if (code.length === 0 || code.length % 3 !== 0 || code.length > 32) return null;
    const events = [];
    for (let i = 0; i < code.length; i += 3) {
      const hundredths = groupTime(code.slice(i, i + 2));
      if (hundredths === null) return null;
      const t = hundredths / 100;
      if (t > rhythmMaxSeconds) return null;
      const level = code[i + 2];
      if (!(level >= '0' && level <= '9')) return null;
      events.push([t, Number(level) / 9]);
    }
    // Array.prototype.sort is stable, so equal times keep the order of the code.
    events.sort((a, b) => a[0] - b[0]);
    return { id, emoji: '🫀', name: 'Their rhythm', events };
  }

  function find(id) {
    if (typeof id !== 'string') return null;
    const known = catalogue.find((pattern) => pattern.id === id);
    if (known) return known;
    return id.startsWith('r:') ? decodeRhythm(id) : null;
  }

  // When each burst happens, in seconds from the start.
  function burstTimes(pattern) {
    const bursts = [];
    let free = 0;
    for (const [t] of pattern.events) {
      const start = Math.max(t, free);
      for (let b = 0; b < burstsPerPulse; ++b) bursts.push(start + b * burstGap);
      free = bursts[bursts.length - 1];
    }
    return bursts;
  }

  // The bursts that sound: the first, and each one at least the merge window after the last.
  function thumpTimes(bursts) {
    const thumps = [];
    for (const burst of bursts)
      if (thumps.length === 0 || burst - thumps[thumps.length - 1] >= thumpMergeWindow - 1e-9)
        thumps.push(burst);
    return thumps;
  }

  // navigator.vibrate's on/off list in milliseconds: each tap vibrates while its bursts run,
  // and the pause until the next tap is kept.
  function vibration(pattern) {
    const bursts = burstTimes(pattern);
    const pulse = burstsPerPulse * burstGap;
    const list = [];
    for (let i = 0; i < bursts.length; i += burstsPerPulse) {
      const start = bursts[i];
      if (list.length > 0) {
        const previousEnd = bursts[i - burstsPerPulse] + pulse;
        list.push(Math.max(0, Math.round((start - previousEnd) * 1000)));
      }
      list.push(Math.round(pulse * 1000));
    }
    return list;
  }

  scope.ThrumletPatterns = { catalogue, find, burstTimes, thumpTimes, vibration };
})(self);
