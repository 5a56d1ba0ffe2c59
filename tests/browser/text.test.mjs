// Text outside ASCII in a real browser: accents, a dash, CJK and an emoji typed into the demo's edit and memo go
// through a submit and an asynchronous update unchanged, read back from the page and from what the server made of
// them; every page says it is UTF-8; bytes that are not UTF-8 in a post reach no page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openMainPage, readMainPage, submitMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kText = 'Café – naïve 日本 😀';
const kNotes = `${kText}\nÀ bientôt, Ωμέγα`;
const kReplacement = '\uFFFD';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

async function withMainPage(body) {
  const context = await browser.newContext();
  try {
    const errors = [];
    const { page } = await openMainPage(context);
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    await body({ context, page });
    assert.deepEqual(errors, [], 'no page error and no console error');
  } finally {
    await context.close();
  }
}

// The session's page as it stands, in a page of its own: what the server holds, rendered anew.
async function serverPage(context) {
  const page = await context.newPage();
  try {
    const response = await page.goto(baseURL());
    await page.locator('#HEADINGLABEL').waitFor();
    return {
      contentType: response.headers()['content-type'],
      charset: await page.evaluate(() => document.characterSet),
      meta: await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Type" i]')?.content ?? ''),
      shown: await readMainPage(page),
      notes: await page.locator('#NOTESMEMO').inputValue(),
    };
  } finally {
    await page.close();
  }
}

describe('text outside ASCII', () => {
  test('survives a submit and an asynchronous update, on the page and on the server', kGuard, () =>
    withMainPage(async ({ context, page }) => {
      assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
      await page.locator('#TASKEDIT').fill(kText);
      await page.locator('#NOTESMEMO').fill(kNotes);
      await submitMainPage(page);
      const submitted = await readMainPage(page);
      assert.equal(submitted.status, `Added: ${kText}`);
      assert.deepEqual(submitted.tasks, [`1. ${kText} (0:30)`]);
      assert.equal(await page.locator('#NOTESMEMO').inputValue(), kNotes);

      // The asynchronous click posts the changed memo and brings the server's text back in its XML reply.
      await page.locator('#NOTESMEMO').fill(`${kNotes}\n${kText}`);
      const replied = page.waitForResponse((response) => response.url().includes('/callback'));
      await page.locator('#DONEBUTTON').click();
      const reply = await replied;
      assert.match(reply.headers()['content-type'], /charset=utf-8/i);
      assert.match(await reply.text(), new RegExp(`Done: ${kText}`));
      await page.waitForFunction(() => !window.eventProcessing);
      assert.equal((await readMainPage(page)).status, `Done: ${kText}`);
      assert.equal(await page.locator('#NOTESMEMO').inputValue(), `${kNotes}\n${kText}`);

      const server = await serverPage(context);
      assert.match(server.contentType, /^text\/html; charset=utf-8$/i);
      assert.equal(server.charset, 'UTF-8');
      assert.match(server.meta, /charset=UTF-8/i);
      assert.equal(server.shown.status, `Done: ${kText}`);
      assert.equal(server.notes, `${kNotes}\n${kText}`, 'the memo on the server holds what was typed');
    }));

  test('bytes that are not UTF-8 in a post are replaced before they reach a page', kGuard, () =>
    withMainPage(async ({ context, page }) => {
      // The page's own submit, its task turned on the way into bytes no browser sends from a form.
      const kMark = 'to-be-replaced';
      await page.route(
        () => true,
        (route) => {
          const body = route.request().postData() ?? '';
          if (route.request().method() !== 'POST' || !body.includes(`TASKEDIT=${kMark}`)) return route.continue();
          return route.continue({ postData: body.replace(`TASKEDIT=${kMark}`, 'TASKEDIT=caf%E9%20%C3%28ok%29') });
        },
      );
      await page.locator('#TASKEDIT').fill(kMark);
      await submitMainPage(page);
      const expected = `Added: caf${kReplacement} ${kReplacement}(ok)`;
      assert.equal((await readMainPage(page)).status, expected);
      assert.equal((await serverPage(context)).shown.status, expected);
    }));
});
