// What the demonstration's list does with values at the edge of what the page lets through: estimates whose sum
// goes beyond what a 32-bit count of minutes holds still add up to a positive total.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openMainPage, readMainPage, submitMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

async function addTask(page, task, estimate) {
  await page.locator('#TASKEDIT').fill(task);
  await page.locator('#ESTIMATEEDIT').fill(estimate);
  await submitMainPage(page);
}

describe('the to-do list', () => {
  test('adds up estimates beyond 32 bits without turning negative', kGuard, async () => {
    const context = await browser.newContext();
    try {
      const { page } = await openMainPage(context);
      await addTask(page, 'Long one', '2000000000');
      await addTask(page, 'Long two', '2000000000');
      const shown = await readMainPage(page);
      assert.equal(shown.tasks.length, 2);
      assert.match(shown.count, /^2 tasks, /);
      assert.doesNotMatch(shown.count, /-/, `the total stays positive: ${shown.count}`);
    } finally {
      await context.close();
    }
  });
});
