// A page of another origin against a user's session: the application runs at 127.0.0.1, the attacker's page at
// localhost on the same port (another site to the browser). The attacker's page links to the session's page and its
// commands, shows it in frames, loads it as an image and posts forms to it, both into a frame and as the whole page.
// Nothing of that may execute anything in the session (its submit counter stays), stop it, or show its page inside
// the attacker's; the user's own next submit still counts once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { kAppCookie, kMainHeading, kSessionCookie, openMainPage, readMainPage, submitMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

function attackerOrigin() {
  const victim = new URL(baseURL());
  return `${victim.protocol}//localhost:${victim.port}`;
}

// The hidden fields of the page's form, as a page of another site could copy them (all but the proof it cannot
// read), and the session id, which the attack is even given (as if it had leaked) to show that it is not enough.
async function pageFields(page) {
  const fields = await page.evaluate(() => {
    const form = document.forms.SubmitForm;
    return { formName: form.elements.KV_FormName.value, trackID: form.elements.KV_TrackID_.value };
  });
  const cookies = await page.context().cookies(baseURL());
  fields.session = cookies.find((cookie) => cookie.name === 'KV_CustomTrackID')?.value ?? '';
  assert.notEqual(fields.session, '', 'the session cookie is there');
  return fields;
}

function attackPage(fields, { autoPost, postTarget }) {
  const victim = baseURL();
  const submit = `KV_FormName=${encodeURIComponent(fields.formName)}&KV_TrackID_=${fields.trackID}`;
  const size = `KV_SessionID_=${fields.session}&KV_TrackID_=${fields.trackID}&KV_width=1&KV_height=1`;
  return `<!DOCTYPE html><html><body><h1>Elsewhere</h1>
<img id="image" src="${victim}$/?${submit}&x=1">
<iframe id="framed" src="${victim}"></iframe>
<iframe id="framedSubmit" src="${victim}$/?${submit}"></iframe>
<iframe name="sink"></iframe>
<form id="post" method="post" action="${victim}$/" target="${postTarget}">
<input type="hidden" name="KV_FormName" value="${fields.formName}">
<input type="hidden" name="KV_TrackID_" value="${fields.trackID}">
<input type="hidden" name="KV_SessionID_" value="${fields.session}">
</form>
<a id="submitLink" href="${victim}$/?${submit}">a link that submits</a>
<a id="callbackLink" href="${victim}$/callback?callback=MainForm.Click&${submit}">a callback</a>
<a id="resizeLink" href="${victim}$/resize?${size}">a size report</a>
<a id="stopLink" href="${victim}$/stop/${fields.session}/evil.example/">a stop</a>
${autoPost ? '<script>document.getElementById("post").submit();</script>' : ''}
</body></html>`;
}

// Opens the attacker's page (served by the test itself, under the attacker's origin) in a new page of the context.
async function openAttack(context, fields, options) {
  const url = `${attackerOrigin()}/attack-${Math.random().toString(36).slice(2)}.html`;
  await context.route(url, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: attackPage(fields, options) }));
  const page = await context.newPage();
  await page.goto(url);
  return page;
}

// The form the attacker's page posts to the application, once the browser is done with it (whatever the reply, a
// redirect or a refusal).
function postDone(context) {
  return new Promise((resolve) => {
    const done = (request) => {
      if (request.method() !== 'POST' || !request.url().startsWith(baseURL())) return;
      context.off('requestfinished', done);
      context.off('requestfailed', done);
      resolve();
    };
    context.on('requestfinished', done);
    context.on('requestfailed', done);
  });
}

// Whether a frame of the page shows the application's page.
async function showsTheApplicationInAFrame(page) {
  for (const frame of page.frames()) {
    if (frame === page.mainFrame()) continue;
    const text = await frame.evaluate(() => document.body?.innerText ?? '').catch(() => '');
    if (text.includes(kMainHeading)) return true;
  }
  return false;
}

// What the session shows now, read through a page of its own that only looks (a plain GET of the application).
async function counterNow(context) {
  const page = await context.newPage();
  try {
    await page.goto(baseURL());
    await page.locator('#HEADINGLABEL', { hasText: kMainHeading }).waitFor();
    return await readMainPage(page);
  } finally {
    await page.close();
  }
}

// Clicks a link of the attacker's page and answers the status of the page it leads to.
async function follow(page, id) {
  const [response] = await Promise.all([page.waitForNavigation(), page.locator(`#${id}`).click()]);
  return response?.status();
}

describe('another origin', () => {
  test('cannot execute, stop or frame the session of the user', kGuard, async () => {
    const context = await browser.newContext();
    try {
      const { page: own } = await openMainPage(context);
      const start = await readMainPage(own);
      const fields = await pageFields(own);
      const cookies = await context.cookies(baseURL());

      // Image, frames and a form posted into a frame: the frames stay empty of the application's page.
      const framedPost = postDone(context);
      const framing = await openAttack(context, fields, { autoPost: true, postTarget: 'sink' });
      await framedPost;
      await framing.waitForLoadState('load');
      assert.equal(await showsTheApplicationInAFrame(framing), false, 'the page is not framed by another origin');

      // Links followed as a whole page carry the cookies (SameSite=Lax) but not the page's proof.
      const submitted = await follow(framing, 'submitLink');
      assert.equal(submitted, 200);
      assert.equal((await readMainPage(framing)).submits, start.submits, 'a link shows the page, runs nothing');
      for (const [id, status] of [['callbackLink', 403], ['resizeLink', 403], ['stopLink', 403]]) {
        const attack = await openAttack(context, fields, { autoPost: false, postTarget: '_self' });
        assert.equal(await follow(attack, id), status, id);
        assert.notEqual(new URL(attack.url()).hostname, 'evil.example', `${id} leads nowhere else`);
        await attack.close();
      }

      // A form posted as the whole page: no cookie goes with it, so it reaches no session; what it starts instead
      // is dropped here, as the user would find the application again through its own page.
      const wholePost = postDone(context);
      const posting = await openAttack(context, fields, { autoPost: true, postTarget: '_self' });
      await wholePost;
      await posting.close();
      await framing.close();
      await context.clearCookies();
      await context.addCookies(cookies);

      // The user's session is alive, its counter unmoved, and the user's own submit counts once.
      const shown = await counterNow(context);
      assert.equal(shown.session, start.session);
      assert.equal(shown.submits, start.submits, 'nothing of the other origin was executed');
      await submitMainPage(own);
      assert.equal((await readMainPage(own)).submits, start.submits + 1);
    } finally {
      await context.close();
    }
  });

  test('a form of another site posted as the whole page leaves the user\'s session cookies and session in place',
    kGuard, async () => {
      const context = await browser.newContext();
      try {
        const { page: own } = await openMainPage(context);
        const start = await readMainPage(own);
        const sessionCookies = async () => (await context.cookies(baseURL()))
          .filter((cookie) => [kAppCookie, kSessionCookie].includes(cookie.name))
          .map((cookie) => `${cookie.name}=${cookie.value}`)
          .sort();
        const before = await sessionCookies();
        assert.equal(before.length, 2, 'the browser holds its session cookies');

        // A plain form of the other site, posted to the application's start: the post carries none of the
        // browser's cookies (SameSite=Lax), so it starts a session; the reply must not hand the browser that
        // session's cookies in place of its own. The browser then ends up on its own session's page.
        const url = `${attackerOrigin()}/form-${Math.random().toString(36).slice(2)}.html`;
        await context.route(url, (route) => route.fulfill({
          status: 200,
          contentType: 'text/html',
          body: `<!DOCTYPE html><html><body><form id="post" method="post" action="${baseURL()}$/">
<input type="hidden" name="note" value="from elsewhere"></form>
<script>document.getElementById('post').submit();</script></body></html>`,
        }));
        const wholePost = postDone(context);
        const posting = await context.newPage();
        await posting.goto(url);
        await wholePost;
        await posting.locator('#HEADINGLABEL', { hasText: kMainHeading }).waitFor();
        assert.deepEqual(await sessionCookies(), before, 'the cookies are the browser\'s own');
        assert.equal((await readMainPage(posting)).session, start.session, 'the user\'s session is shown');
        await posting.close();

        // The user's page goes on: its submit counts once.
        await submitMainPage(own);
        const after = await readMainPage(own);
        assert.equal(after.session, start.session);
        assert.equal(after.submits, start.submits + 1);
      } finally {
        await context.close();
      }
    });

  test('the application\'s replies forbid other origins to frame them and caches to keep them', kGuard, async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const response = await page.goto(baseURL());
      const headers = response.headers();
      assert.equal(headers['content-security-policy'], "frame-ancestors 'self'");
      assert.equal(headers['x-frame-options'], 'SAMEORIGIN');
      assert.equal(headers['cache-control'], 'no-store');
    } finally {
      await context.close();
    }
  });
});
