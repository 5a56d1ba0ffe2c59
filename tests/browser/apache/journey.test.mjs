// The demonstration application as an Apache httpd module (tests/apache/run serves it at "/app") in headless
// Chromium: the journey of the stand-alone demonstration's main test (tasks added by submits, one finished by an
// asynchronous callback without reloading the page, About and back), the layout form's tab pages switched by
// callbacks that carry the page as their parameter, and a picture uploaded into the session's folder and shown back
// from the cache. The browser signs in with the demonstration's credentials, which the
// authenticator asks of every request to a web-server extension. Every test fails on a page or console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kTestTimeoutMs, launchChromium } from '../lib/chromium.mjs';
import { openMainPage, readMainPage, submitMainPage, waitForMainPage } from '../lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kCredentials = { username: 'demo', password: process.env.KORVELLA_DEMO_PASSWORD ?? '' };
// A 3 x 2 PNG picture.
const kPicture = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8DAAMFwFgA72AX73hA3ZQAAAABJRU5ErkJggg==',
  'base64',
);

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A fresh signed-in context on the main form's page; page errors and console errors fail the test.
async function withMainPage(body) {
  const context = await browser.newContext({ httpCredentials: kCredentials });
  try {
    const errors = [];
    const { page } = await openMainPage(context);
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    await body(page);
    assert.deepEqual(errors, [], 'no page error and no console error');
  } finally {
    await context.close();
  }
}

async function addTask(page, task) {
  await page.locator('#TASKEDIT').fill(task);
  await submitMainPage(page);
}

// With a control changed beforehand, the page posts the callback with its changed fields, the callback's name in
// the address.
async function clickDone(page, changedTask) {
  if (changedTask !== undefined) await page.locator('#TASKEDIT').fill(changedTask);
  const replied = page.waitForResponse((response) => response.url().includes('/callback'));
  await page.locator('#DONEBUTTON').click();
  const reply = await replied;
  assert.equal(reply.status(), 200);
  assert.equal(reply.request().method(), changedTask === undefined ? 'GET' : 'POST');
  await page.waitForFunction(() => !window.eventProcessing);
}

describe('the demonstration under Apache httpd', () => {
  test('tasks are added by submits, finished by callbacks with and without changed fields, About is shown and closed', kGuard, () =>
    withMainPage(async (page) => {
      const script = new URL(baseURL()).pathname;
      assert.ok(page.url().startsWith(new URL(script, baseURL()).href), 'the page is below the script name');
      await addTask(page, 'First');
      await addTask(page, 'Second');
      const added = await readMainPage(page);
      assert.deepEqual(added.tasks, ['1. First (0:30)', '2. Second (0:30)']);
      assert.equal(added.status, 'Added: Second');
      await page.evaluate(() => {
        window.kvSamePage = true;
      });
      await clickDone(page);
      const done = await readMainPage(page);
      assert.deepEqual(done.tasks, ['1. Second (0:30)']);
      assert.equal(done.status, 'Done: First');
      assert.equal(await page.evaluate(() => window.kvSamePage), true, 'the page was not reloaded');
      await addTask(page, 'Third');
      await page.evaluate(() => {
        window.kvSamePage = true;
      });
      await clickDone(page, 'typed, not added');
      const posted = await readMainPage(page);
      assert.deepEqual(posted.tasks, ['1. Third (0:30)']);
      assert.equal(posted.status, 'Done: Second');
      assert.equal(await page.evaluate(() => window.kvSamePage), true, 'the page was not reloaded');
      await Promise.all([page.waitForNavigation(), page.locator('#ABOUTBUTTON').click()]);
      await page.locator('#ABOUTTEXT').waitFor();
      await Promise.all([page.waitForNavigation(), page.locator('#CLOSEBUTTON').click()]);
      await waitForMainPage(page);
      const back = await readMainPage(page);
      assert.deepEqual(back.tasks, ['1. Third (0:30)']);
      assert.equal(back.session, added.session, 'the same session throughout');
    }));

  test("the layout form's tab pages are switched by callbacks sent as GET and, after a field changed, as POST", kGuard, () =>
    withMainPage(async (page) => {
      await Promise.all([page.waitForNavigation(), page.locator('#LAYOUTBUTTON').click()]);
      await page.waitForFunction(() => typeof TABCONTROL_TABS == 'object' && TABCONTROL_TABS != null && !GSubmitting);
      await page.locator('#TABLABEL', { hasText: 'Page 0 shown' }).waitFor();
      const cases = [
        { title: 'SECONDPAGE', note: undefined, method: 'GET', shown: 'Page 1 shown' },
        { title: 'FIRSTPAGE', note: 'a note', method: 'POST', shown: 'Page 0 shown' },
        { title: 'SECONDPAGE', note: 'another note', method: 'POST', shown: 'Page 1 shown' },
      ];
      for (const c of cases) {
        if (c.note !== undefined) await page.locator('#NOTEEDIT').fill(c.note);
        const replied = page.waitForResponse((response) => response.url().includes('/callback'));
        await page.locator(`#PAGETITLE_${c.title}`).click();
        const reply = await replied;
        assert.equal(reply.request().method(), c.method, c.shown);
        assert.match(reply.request().url(), /[?&]page=\d/, 'the page travels in the address');
        await page.locator('#TABLABEL', { hasText: c.shown }).waitFor();
        await page.waitForFunction(() => !window.eventProcessing);
      }
    }));

  test('a picture is uploaded into the session and shown from its cache folder', kGuard, () =>
    withMainPage(async (page) => {
      await Promise.all([page.waitForNavigation(), page.locator('#ABOUTBUTTON').click()]);
      await page.locator('#ATTACHBUTTON').waitFor();
      await Promise.all([page.waitForNavigation(), page.locator('#ATTACHBUTTON').click()]);
      await page.locator('#ATTACHEDLABEL').waitFor();
      await page.waitForFunction(() => performance.timing.loadEventEnd > 0 && !kvSizeReportTimer && !GSubmitting);
      const input = page.frameLocator('#ATTACHFILE').locator('input[type="file"][name="ATTACHFILE"]');
      await input.waitFor({ state: 'attached' });
      await input.setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: kPicture });
      const upload = page.waitForResponse((response) => response.url().includes('/upload/') && response.request().method() === 'POST');
      const navigation = page.waitForNavigation();
      await page.locator('#ATTACHBUTTON').click();
      const uploaded = await upload;
      await navigation;
      assert.equal(uploaded.status(), 200);
      await page.locator('#ATTACHEDLABEL', { hasText: `Attached: dot.png (${kPicture.length} bytes, image/png)` }).waitFor();
      const image = page.locator('img[name="ATTACHEDIMAGE"]');
      const source = await image.getAttribute('src');
      assert.match(source, /\/\$\/Cache\/user\//i, 'the picture comes from the session folder of the cache');
      const cached = await page.request.get(new URL(source, page.url()).href);
      assert.equal(cached.status(), 200);
      assert.ok((await cached.body()).length > 0);
      await page.waitForFunction(() => document.querySelector('img[name="ATTACHEDIMAGE"]').naturalWidth === 3);
    }));
});
