// A form made from its form file, in a real browser: the page loads without a script error, a submit posts the
// edit's value through the framework and the answer shows what the server made of it, in the same session; Enter in
// the edit submits through the form's default action, never as a plain request of the browser.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { cookieValue, kSessionCookie, openMainPage, readMainPage, submitMainPage, waitForMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A fresh context with its page of the main form, and what went wrong in it.
async function withMainPage(body) {
  const context = await browser.newContext();
  try {
    const errors = [];
    context.on('weberror', (error) => errors.push(error.error().message));
    const { page, posts } = await openMainPage(context);
    page.on('pageerror', (error) => errors.push(error.message));
    const requests = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'document') requests.push({ method: request.method(), url: request.url() });
    });
    return await body({ context, page, posts, errors, requests });
  } finally {
    await context.close();
  }
}

describe('a form from its form file', () => {
  test('loads without a script error and shows its controls', kGuard, () =>
    withMainPage(async ({ page, errors }) => {
      assert.deepEqual(errors, []);
      assert.equal(await page.locator('form[name="SubmitForm"] input[name="KV_FormName"]').inputValue(), 'DemoMainForm');
      assert.match(await page.locator('form[name="SubmitForm"] input[name="KV_Token"]').inputValue(), /^[0-9a-z]{28}$/);
      assert.equal(await page.locator('#NAMEEDIT').count(), 1);
      assert.equal(await page.locator('#SUBMITBUTTON').inputValue(), 'Submit');
      assert.equal(await page.evaluate(() => typeof NAMEEDITKVCL), 'object', 'the client objects are made');
    }));

  test('a submit posts the edit and the answer shows it, in the same session', kGuard, () =>
    withMainPage(async ({ context, page, errors }) => {
      const before = await readMainPage(page);
      const name = `Ada <b>"'&`;
      await page.locator('#NAMEEDIT').fill(name);
      const posted = page.waitForRequest((request) => request.method() === 'POST');
      await submitMainPage(page);
      const body = new URLSearchParams((await posted).postData() ?? '');
      assert.equal(body.get('NAMEEDIT'), name);
      assert.equal(body.get('KV_Action'), 'SUBMITBUTTON');
      assert.ok(body.get('KV_Token'), 'the page proves its origin');
      const after = await readMainPage(page);
      assert.equal(after.greeting, `Hello, ${name}!`, 'the server set the greeting; it shows as text');
      assert.equal(await page.locator('#GREETINGLABEL b').count(), 0);
      assert.equal(await page.locator('#NAMEEDIT').inputValue(), name, 'the edit keeps the posted value');
      assert.equal(after.session, before.session);
      assert.equal(await cookieValue(context, kSessionCookie), before.session);
      assert.equal(after.submits, before.submits + 1);
      assert.deepEqual(errors, []);
    }));

  test('Enter in the edit submits through the framework, never as a plain request', kGuard, () =>
    withMainPage(async ({ page, errors, requests }) => {
      const before = await readMainPage(page);
      await page.locator('#NAMEEDIT').fill('Grace');
      const posted = page.waitForRequest((request) => request.method() === 'POST');
      await Promise.all([page.waitForNavigation(), page.locator('#NAMEEDIT').press('Enter')]);
      await waitForMainPage(page);
      const body = new URLSearchParams((await posted).postData() ?? '');
      assert.equal(body.get('KV_Action'), 'SUBMITBUTTON', 'the form\'s default button submits');
      assert.deepEqual(
        requests.map((request) => request.method),
        ['POST'],
        "one page request, and it is the framework's POST",
      );
      const after = await readMainPage(page);
      assert.equal(after.greeting, 'Hello, Grace!');
      assert.equal(after.submits, before.submits + 1);
      assert.deepEqual(errors, []);
    }));

  test('the form default action names the first submit element with the parameter "default"', kGuard, () =>
    withMainPage(async ({ page, errors, requests }) => {
      await page.locator('#NAMEEDIT').fill('Linus');
      const posted = page.waitForRequest((request) => request.method() === 'POST');
      // A submit of the controls' form without a button: the browser runs its onsubmit handler alone.
      await Promise.all([
        page.waitForNavigation(),
        page.evaluate(() => document.getElementById('NAMEEDIT').form.requestSubmit()),
      ]);
      await waitForMainPage(page);
      const body = new URLSearchParams((await posted).postData() ?? '');
      assert.equal(body.get('KV_Action'), 'SUBMITBUTTON');
      assert.equal(body.get('KV_ActionParam'), 'default');
      assert.deepEqual(requests.map((request) => request.method), ['POST']);
      assert.equal((await readMainPage(page)).greeting, 'Hello, Linus!');
      assert.deepEqual(errors, []);
    }));
});
