// SPDX-License-Identifier: MIT
// The companion page as a phone opens it, for the tests that drive Chromium.

// A phone-sized page that records its vibrations, console errors and every request.
export async function openPhone(context, url) {
  const page = await context.newPage();
  // Chromium beside a sanitizer build on two busy cores is slow, not stuck.
  page.setDefaultTimeout(60000);
  await page.setViewport({ width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const problems = [];
  const requests = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => requests.push(request.url()));
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
  await page.evaluateOnNewDocument(() => {
    window.vibrations = [];
    navigator.vibrate = (pattern) => {
      window.vibrations.push({ pattern: [].concat(pattern), at: Date.now() });
      return true;
    };
  });
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems, requests };
}

export const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
