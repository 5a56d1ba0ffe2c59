// Session cookies against pages of the same host: cookies know no ports, so a page on another port of the
// application's host (served here by the test itself, under 127.0.0.1 and a port the application does not use) can
// plant cookies the browser sends to the application. It plants the cookies of the attacker's own session on a
// narrower path, which the browser sends first, or on the browser's own path, where they replace the browser's. The
// user's next submit must be refused without any cookie being changed (or, with the planted cookies alone, lead to a
// session of the user's own), and must never reach the attacker's session; a start from a link keeps the user's
// session.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { kAppCookie, kSessionCookie, openMainPage, readMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };
// The first test drives two browsers through six pages.
const kLongGuard = { timeout: 2 * kTestTimeoutMs };
const kConflictText = 'conflicting cookies';
// A browser the application tells apart from this one by its User-Agent only.
const kOtherBrowser =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 Safari/537.36';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// The application's host on another port: the same host to the cookie store, another origin to the browser.
function siblingOrigin() {
  const application = new URL(baseURL());
  const port = Number(application.port) === 65535 ? 65534 : Number(application.port) + 1;
  return `${application.protocol}//${application.hostname}:${port}`;
}

function sessionCookies(cookies) {
  return cookies.filter((cookie) => cookie.name === kSessionCookie || cookie.name === kAppCookie);
}

// Opens a page of the sibling origin whose script plants the given cookies on the application's command path (or on
// the path given).
async function plant(context, cookies, path = '/$') {
  const url = `${siblingOrigin()}/plant-${Math.random().toString(36).slice(2)}.html`;
  const script = cookies
    .map((cookie) => `document.cookie = ${JSON.stringify(`${cookie.name}=${cookie.value}; path=${path}`)};`)
    .join('\n');
  await context.route(url, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: `<html><body><h1>Sibling</h1><script>${script}</script></body></html>` }));
  const page = await context.newPage();
  await page.goto(url);
  await page.locator('h1').waitFor();
  await page.close();
}

function byPath(cookies) {
  return Object.fromEntries(sessionCookies(cookies).map((cookie) => [`${cookie.name} ${cookie.path}`, cookie.value]));
}

describe('another page of the same host', () => {
  test('cannot make the user\'s browser work in its session', kLongGuard, async () => {
    const attacker = await browser.newContext();
    const user = await browser.newContext();
    try {
      const { page: attackerPage } = await openMainPage(attacker);
      const attackerStart = await readMainPage(attackerPage);
      const attackerCookies = sessionCookies(await attacker.cookies(baseURL()));
      assert.equal(attackerCookies.length, 2);

      const { page: own } = await openMainPage(user);
      const start = await readMainPage(own);
      await plant(user, attackerCookies);
      const planted = byPath(await user.cookies(`${baseURL()}$/`));
      assert.equal(planted[`${kSessionCookie} /$`], attackerStart.session, 'the cookies were planted');
      assert.equal(planted[`${kSessionCookie} /`], start.session);

      // The user's next submit carries both sessions' cookies: refused, and no cookie changes.
      await Promise.all([own.waitForNavigation(), own.locator('#ADDBUTTON').click()]);
      await own.getByText(kConflictText).waitFor();
      assert.deepEqual(byPath(await user.cookies(`${baseURL()}$/`)), planted, 'no cookie was set or changed');

      // Neither session ran the submit.
      const attackerView = await attacker.newPage();
      await attackerView.goto(baseURL());
      await attackerView.locator('#HEADINGLABEL').waitFor();
      assert.equal((await readMainPage(attackerView)).submits, attackerStart.submits, 'the attacker got nothing');
      await user.clearCookies({ path: '/$' });
      const check = await user.newPage();
      await check.goto(baseURL());
      await check.locator('#HEADINGLABEL').waitFor();
      const shown = await readMainPage(check);
      assert.equal(shown.session, start.session, 'the user\'s own session is still the browser\'s');
      assert.equal(shown.submits, start.submits);
    } finally {
      await user.close();
      await attacker.close();
    }
  });

  // Planted on the browser's own path they replace its cookies, so the browser sends only the attacker's. They were
  // set by the server for another browser (another User-Agent): they name no session here, the user gets a session
  // of their own, and nothing the user does reaches the attacker's session.
  test('the cookies of a session another browser started lead the user to a session of their own', kLongGuard,
    async () => {
      const attacker = await browser.newContext({ userAgent: kOtherBrowser });
      const user = await browser.newContext();
      try {
        const { page: attackerPage } = await openMainPage(attacker);
        const attackerStart = await readMainPage(attackerPage);
        const attackerCookies = (await attacker.cookies(baseURL()))
          .filter((cookie) => [kSessionCookie, kAppCookie, 'KV_CookieCheck_'].includes(cookie.name));
        assert.equal(attackerCookies.length, 3);
        await plant(user, attackerCookies, '/');
        assert.equal(byPath(await user.cookies(baseURL()))[`${kSessionCookie} /`], attackerStart.session, 'planted');

        const { page: own } = await openMainPage(user);
        const shown = await readMainPage(own);
        assert.notEqual(shown.session, attackerStart.session, 'the attacker\'s session is not shown to the user');
        assert.equal(byPath(await user.cookies(baseURL()))[`${kSessionCookie} /`], shown.session,
          'the user\'s own session\'s cookies replaced the planted ones');
        await Promise.all([own.waitForNavigation(), own.locator('#ADDBUTTON').click()]);
        await own.locator('#HEADINGLABEL').waitFor();
        assert.equal((await readMainPage(own)).submits, shown.submits + 1, 'the user\'s submit counts in their session');

        const attackerView = await attacker.newPage();
        await attackerView.goto(baseURL());
        await attackerView.locator('#HEADINGLABEL').waitFor();
        assert.equal((await readMainPage(attackerView)).submits, attackerStart.submits, 'the attacker got nothing');
      } finally {
        await user.close();
        await attacker.close();
      }
    });

  test('a start from a link keeps the user\'s live session', kGuard, async () => {
    const user = await browser.newContext();
    try {
      const { page: own } = await openMainPage(user);
      const start = await readMainPage(own);
      const before = byPath(await user.cookies(baseURL()));
      const page = await user.newPage();
      await page.goto(`${baseURL()}$/start`);
      await page.locator('#HEADINGLABEL').waitFor();
      assert.equal((await readMainPage(page)).session, start.session, 'the live session\'s page, not a new one');
      assert.deepEqual(byPath(await user.cookies(baseURL())), before, 'its cookies stay');
    } finally {
      await user.close();
    }
  });
});
