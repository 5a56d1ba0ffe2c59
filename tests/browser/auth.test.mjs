// The demonstration's protected area, folder listing and ended-session responder in a real browser: the browser's
// own credentials open the protected form (and without them the server asks for them), the listed folder links its
// files, and a submit or a callback of a session the server no longer knows is told that the session ended.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kStepTimeoutMs, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { kAppCookie, kSessionCookie, readMainPage, waitForMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kUser = 'demo';
const kPassword = process.env.KORVELLA_DEMO_PASSWORD ?? '';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

async function withPage(options, body) {
  const context = await browser.newContext(options);
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(kStepTimeoutMs);
    return await body(page, context);
  } finally {
    await context.close();
  }
}

describe('protected area', () => {
  test('the browser signs in with its credentials and the protected form greets the user', kGuard, () => {
    assert.notEqual(kPassword, '', 'tests/browser/run gives the demonstration a password');
    return withPage({ httpCredentials: { username: kUser, password: kPassword } }, async (page) => {
      await page.goto(new URL('protected/', baseURL()).href);
      await page.locator('#USERLABEL', { hasText: `Signed in as ${kUser}` }).waitFor();
      assert.equal(await page.title(), 'Protected area');
    });
  });

  // The protected form's address opened by a browser with a live session on the to-do list (typed, as a bookmark),
  // and by one without a session: each gets the protected form, and its Leave ends the session there and brings a
  // new to-do list.
  for (const { what, before } of [
    { what: 'a browser on the to-do list', before: true },
    { what: 'a browser without a session', before: false },
  ]) {
    test(`${what} opens the protected form by its address and leaves it for a new to-do list`, kGuard, () =>
      withPage({ httpCredentials: { username: kUser, password: kPassword } }, async (page) => {
        let left = '';
        if (before) {
          await page.goto(baseURL());
          await waitForMainPage(page);
          left = (await readMainPage(page)).session;
        }
        await page.goto(new URL('protected/', baseURL()).href);
        await page.locator('#USERLABEL', { hasText: `Signed in as ${kUser}` }).waitFor();
        assert.equal(await page.title(), 'Protected area');
        const inside = (await page.context().cookies()).find((cookie) => cookie.name === kSessionCookie)?.value;
        if (before) assert.equal(inside, left, 'the live session went on to the protected form');
        await Promise.all([page.waitForNavigation(), page.locator('#LEAVEBUTTON').click()]);
        await waitForMainPage(page);
        assert.notEqual((await readMainPage(page)).session, inside, 'the protected session ended');
      }));
  }

  test('without credentials, or with wrong ones, the server asks for them and shows nothing of the form', kGuard, () =>
    withPage({ httpCredentials: { username: kUser, password: `${kPassword}x` } }, async (page) => {
      const reply = await page.goto(new URL('protected/', baseURL()).href);
      assert.equal(reply.status(), 401);
      assert.match(reply.headers()['www-authenticate'], /^Basic realm="KorvellaDemo"$/);
      assert.equal(await page.locator('#USERLABEL').count(), 0);
    }));
});

describe('listed folder', () => {
  test('lists its files and sub-folders with links that open them', kGuard, () =>
    withPage({}, async (page) => {
      await page.goto(new URL('listed/', baseURL()).href);
      const links = await page.locator('a').evaluateAll((all) => all.map((a) => a.getAttribute('href')));
      assert.deepEqual(links, ['/listed/notes', '/listed/readme.txt']);
      await page.goto(new URL('listed/readme.txt', baseURL()).href);
      assert.match(await page.locator('body').innerText(), /listed by a URL responder/);
    }));
});

// A browser whose session the server no longer holds (it timed out, or the server started again) still names it in
// its cookies: that is set up here by cookies naming a session the server never had, which takes the same road as an
// expired one. Whatever the page sends then (a submit, a callback), the browser is told that the session ended, on
// the demonstration's own page, and starts anew from there.
const kEndedSessionCases = [
  { what: 'a submit', send: (page) => page.locator('#ADDBUTTON').click(), reply: 'POST' },
  { what: 'a callback', send: (page) => page.locator('#DONEBUTTON').click(), reply: 'callback' },
];

describe('ended session', () => {
  for (const { what, send, reply } of kEndedSessionCases) {
    test(`${what} of a session the server no longer holds is told that the session ended and starts anew`, kGuard, () =>
      withPage({}, async (page, context) => {
        await page.goto(baseURL());
        await waitForMainPage(page);
        const before = (await readMainPage(page)).session;
        const gone = 'nosuchsession';
        const url = baseURL();
        await context.clearCookies();
        await context.addCookies([
          { name: kSessionCookie, value: gone, url },
          { name: kAppCookie, value: `${gone}_1`, url },
          { name: 'KV_CookieCheck_', value: 'Enabled', url },
        ]);
        const answered = page.waitForResponse((response) =>
          reply === 'POST' ? response.request().method() === 'POST' : new URL(response.url()).pathname.endsWith('callback'),
        );
        const notice = page.waitForRequest((request) => request.url() === new URL('session-ended.html', url).href);
        await page.locator('#TASKEDIT').fill('never added');
        await send(page);
        const first = await answered;
        // A submit is sent on by a redirect, a callback by its reply's script (the reply itself is gone with the
        // page it came to).
        assert.equal(first.status(), reply === 'POST' ? 302 : 200);
        await notice;
        await page.locator('h1', { hasText: 'Your session has ended' }).waitFor();
        assert.match(await page.locator('#session-ended').innerText(), /not carried out/);
        await Promise.all([page.waitForNavigation(), page.locator('#start-again').click()]);
        await waitForMainPage(page);
        const fresh = await readMainPage(page);
        assert.notEqual(fresh.session, before);
        assert.notEqual(fresh.session, gone);
        assert.deepEqual(fresh.tasks, [], 'nothing of the ended session was carried out');
      }));
  }
});
