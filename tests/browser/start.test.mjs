// The first page of a session in a real browser: the size probe posts itself, the main form answers in the session
// that the cookies name, later submits stay in that session, and separate browser contexts get separate sessions.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { cookieValue, kAppCookie, kSessionCookie, openMainPage, readMainPage, submitMainPage } from './lib/demo.mjs';

// The probe reports the inner window less a margin of 30 pixels on each axis.
const kProbeMargin = 30;
const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A new context per test: its own cookies, so its own session.
async function withContext(options, body) {
  const context = await browser.newContext(options);
  try {
    return await body(context);
  } finally {
    await context.close();
  }
}

describe('session start', () => {
  // Width and height differ in each case, so that swapped or fixed values show.
  const windows = [
    { width: 1000, height: 700 },
    { width: 640, height: 900 },
  ];
  for (const viewport of windows) {
    test(`opening / reaches the main page on its own at ${viewport.width}x${viewport.height}`, kGuard, () =>
      withContext({ viewport }, async (context) => {
        const { page, posts } = await openMainPage(context);

        assert.equal(posts.length, 1, 'the size probe posts once, and nothing else posts');
        const probe = new URLSearchParams(posts[0].body);
        assert.equal(posts[0].path, '/');
        assert.equal(probe.get('KV_width'), String(viewport.width - kProbeMargin));
        assert.equal(probe.get('KV_height'), String(viewport.height - kProbeMargin));

        const shown = await readMainPage(page);
        assert.match(shown.session, /^[0-9a-z]+$/);
        assert.equal(probe.get('KV_SessionID_'), shown.session, 'the probe posted the session it was made for');
        assert.equal(await cookieValue(context, kSessionCookie), shown.session);
        assert.ok((await cookieValue(context, kAppCookie))?.startsWith(`${shown.session}_`));
        assert.equal(shown.width, viewport.width - kProbeMargin);
        assert.equal(shown.height, viewport.height - kProbeMargin);
        // The probe's post is executed in step with the track id 0; it names no control, so nothing is submitted.
        assert.equal(shown.submits, 0, 'the probe post submits nothing');
        assert.equal(shown.trackID, 1);
      }));
  }
});

describe('submits', () => {
  test('each submit stays in the session and advances the counter and the track id', kGuard, () =>
    withContext({}, async (context) => {
      const { page } = await openMainPage(context);
      // The first submit after the page reported the window it was laid out in (see waitForMainPage).
      await submitMainPage(page);
      let previous = await readMainPage(page);
      for (let round = 1; round <= 2; ++round) {
        await submitMainPage(page);
        const shown = await readMainPage(page);
        assert.equal(shown.session, previous.session, `submit ${round} keeps the session`);
        assert.equal(await cookieValue(context, kSessionCookie), previous.session);
        assert.equal(shown.submits, previous.submits + 1, `submit ${round} counts once`);
        assert.ok(shown.trackID > previous.trackID, `submit ${round} advances the track id`);
        // Every submit reports the page's own measure of the window, which stays the same while the window does.
        if (round > 1) assert.equal(shown.width, previous.width, 'submits report the same size');
        previous = shown;
      }
    }));
});

describe('separate browsers', () => {
  test('two contexts get two sessions that do not share their state', kGuard, () =>
    withContext({}, (first) =>
      withContext({}, async (second) => {
        const a = await openMainPage(first);
        const b = await openMainPage(second);
        const aStart = await readMainPage(a.page);
        const bStart = await readMainPage(b.page);
        assert.notEqual(aStart.session, bStart.session);
        assert.equal(await cookieValue(first, kSessionCookie), aStart.session);
        assert.equal(await cookieValue(second, kSessionCookie), bStart.session);

        await submitMainPage(a.page);
        await submitMainPage(a.page);
        await submitMainPage(b.page);
        const aShown = await readMainPage(a.page);
        const bShown = await readMainPage(b.page);
        assert.equal(aShown.session, aStart.session);
        assert.equal(bShown.session, bStart.session);
        assert.equal(aShown.submits, aStart.submits + 2);
        assert.equal(bShown.submits, bStart.submits + 1, "the other context's submits are not counted here");
      })));
});
