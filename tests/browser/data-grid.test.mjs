// The data form's grid, navigator and category lookup in a real browser: the grid pages through the tasks five at
// a time around the current one, the navigator edits and posts a task with a category chosen in the lookup, and a
// fresh session reads the change back from the database; a task inserted and deleted through the navigator stays
// deleted once, whether the delete's post is sent again by a reload or replayed. Fails on any page or console
// error. The tests of this file change the tasks file one after the other.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openDataForm, settled, submitBy, withDemoForm } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// The navigator's button whose picture is named AName.
const navigatorButton = (page, name) => page.locator(`button:has(img[alt="${name}"])`);
// The grid's data rows (the title row has no record number).
const gridRows = (page) => page.locator('#TBLTASKSGRID tr[id]');

// A fresh context on the data form; fails the test on any page or console error.
function withDataForm(body) {
  return withDemoForm(browser, openDataForm, body);
}

describe('data grid and navigator', () => {
  test('the grid pages with the navigator and a task posted through it is read back by a new session', kGuard, async () => {
    const title = `Posted by the navigator ${Date.now()}`;
    let category;
    await withDataForm(async (page) => {
      const count = Number((await page.locator('#POSITIONLABEL').innerText()).match(/of (\d+)/)[1]);
      assert.ok(count >= 1);
      assert.equal(await gridRows(page).first().locator('td').first().innerText(), '*', 'the first task is current');
      assert.ok((await gridRows(page).count()) <= 5, 'a page holds five rows at most');

      // The last task's page: the last row is the current one.
      await submitBy(page, navigatorButton(page, 'Last'));
      await page.locator('#POSITIONLABEL', { hasText: new RegExp(`^Task ${count} of ${count}$`) }).waitFor();
      assert.equal(await gridRows(page).last().locator('td').first().innerText(), '*');
      assert.equal(await gridRows(page).count(), ((count - 1) % 5) + 1);
      assert.equal(await navigatorButton(page, 'Next').getAttribute('onclick'), null, 'no next task to go to');

      // Edit through the navigator, choose a category, post.
      await submitBy(page, navigatorButton(page, 'Edit'));
      await page.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
      await page.locator('#TITLEEDIT').fill(title);
      const options = page.locator('#CATEGORYLOOKUP option');
      category = (await options.last().innerText()).trim();
      await page.locator('#CATEGORYLOOKUP').selectOption({ label: category });
      await submitBy(page, navigatorButton(page, 'Post'));
      await page.locator('#POSITIONLABEL', { hasText: new RegExp(`^Task ${count} of ${count}$`) }).waitFor();
      await gridRows(page).last().locator('td', { hasText: title }).waitFor();

      // Back to the first page.
      await submitBy(page, navigatorButton(page, 'First'));
      await page.locator('#POSITIONLABEL', { hasText: /^Task 1 of/ }).waitFor();
      assert.equal(await gridRows(page).first().locator('td').first().innerText(), '*');
    });
    await withDataForm(async (page) => {
      await submitBy(page, navigatorButton(page, 'Last'));
      await page.locator('#TITLEEDIT', { hasText: title }).waitFor();
      await gridRows(page).last().locator('td', { hasText: title }).waitFor();
      assert.equal((await page.locator('#CATEGORYLOOKUP').innerText()).trim(), category);
    });
  });

  // A post from a page that is no longer current changes nothing: after the navigator's Delete, a reload that sends
  // the post again and a replay of the same request delete nothing more. The task deleted is one the test inserted.
  test('a delete sent again by a reload or a replayed request deletes nothing more', kGuard, async () => {
    const title = `Inserted to be deleted ${Date.now()}`;
    const position = async (page) => (await page.locator('#POSITIONLABEL').innerText()).trim();
    let count;
    await withDataForm(async (page) => {
      page.on('dialog', (dialog) => dialog.accept());
      await submitBy(page, navigatorButton(page, 'Insert'));
      await page.locator('#TITLEEDIT').fill(title);
      await submitBy(page, navigatorButton(page, 'Post'));
      await page.locator('#TITLEEDIT', { hasText: title }).waitFor();
      count = Number((await position(page)).match(/of (\d+)/)[1]);

      const posted = page.waitForRequest((request) => request.method() === 'POST' && request.resourceType() === 'document');
      await submitBy(page, navigatorButton(page, 'Delete'));
      const deletion = await posted;
      await page.locator('#POSITIONLABEL', { hasText: new RegExp(`of ${count - 1}$`) }).waitFor();
      const shown = await position(page);
      assert.notEqual(await page.locator('#TITLEEDIT').innerText(), title);

      const resent = page.waitForRequest((request) => request.resourceType() === 'document');
      await page.reload();
      assert.equal((await resent).postData(), deletion.postData(), 'the reload sends the post again');
      await settled(page);
      assert.equal(await position(page), shown, 'a reload deletes nothing more');
      const replay = await page.request.post(deletion.url(), {
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        data: deletion.postData(),
      });
      assert.equal(replay.status(), 200);
      await page.goto(deletion.url());
      await settled(page);
      assert.equal(await position(page), shown, 'a replayed request deletes nothing more');
    });
    await withDataForm(async (page) => {
      await page.locator('#POSITIONLABEL', { hasText: new RegExp(`of ${count - 1}$`) }).waitFor();
      await submitBy(page, navigatorButton(page, 'Last'));
      assert.notEqual(await page.locator('#TITLEEDIT').innerText(), title);
    });
  });
});
