// The demonstration's protected area, folder listing and expired-session responder in a real browser: the browser's
// own credentials open the protected form (and without them the server asks for them), the listed folder links its
// files, and a callback of a session the server no longer knows follows the redirect responder to a new start.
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

describe('expired session', () => {
  test('a callback of a session the server does not know follows the redirect responder to a new start', kGuard, () =>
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
      const callback = page.waitForResponse((response) => new URL(response.url()).pathname.endsWith('callback'));
      const restart = page.waitForRequest((request) => request.url() === url && request.method() === 'GET');
      await page.locator('#DONEBUTTON').click();
      // The reply's script moves the window (the reply itself is gone with the page it came to).
      assert.equal((await callback).status(), 200);
      await restart;
      await waitForMainPage(page);
      assert.notEqual((await readMainPage(page)).session, before);
    }));
});
