// The data form's grid, navigator and category lookup in a real browser: the grid pages through the tasks five at
// a time around the current one, the navigator edits and posts a task with a category chosen in the lookup, and a
// fresh session reads the change back from the database. Fails on any page or console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { navigatorButton, openDataForm, submitBy, withDemoForm } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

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
});
