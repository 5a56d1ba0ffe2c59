// The demonstration's data form in a real browser: the tasks kept in the SQLite file beside the program, shown in
// bound controls. A task is edited, saved, and read back from the database by a fresh session; a value a field
// refuses is reported and cancelled. Fails on any page or console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openDataForm, submitBy, withDemoForm } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A fresh context on the data form, showing the first task; fails the test on any page or console error.
function withDataForm(body) {
  return withDemoForm(browser, openDataForm, body);
}

describe('data form', () => {
  test('a task edited and saved is what the next session reads from the database', kGuard, async () => {
    const title = `Checked in the browser ${Date.now()}`;
    await withDataForm(async (page) => {
      await submitBy(page, page.locator('#EDITBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
      await page.locator('#TITLEEDIT').fill(title);
      await page.locator('#NOTESMEMO').fill('first line\nsecond line');
      await submitBy(page, page.locator('#SAVEBUTTON'));
      await page.locator('#STATUSLABEL', { hasText: 'Saved' }).waitFor();
      // Moving on and back shows the stored record again.
      await submitBy(page, page.locator('#NEXTBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: /^Task 2 of/ }).waitFor();
      await submitBy(page, page.locator('#PRIORBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: /^Task 1 of/ }).waitFor();
    });
    await withDataForm(async (page) => {
      // Browsing: the bound edit shows as a label with the title, the memo keeps both lines.
      await page.locator('#TITLEEDIT', { hasText: title }).waitFor();
      assert.equal(await page.locator('#NOTESMEMO').inputValue(), 'first line\nsecond line');
    });
  });

  test('a value the field refuses is reported and the task stays as it was', kGuard, async () => {
    await withDataForm(async (page) => {
      const dialogs = [];
      page.on('dialog', async (dialog) => {
        dialogs.push(dialog.message());
        await dialog.dismiss();
      });
      const before = await page.locator('#TITLEEDIT').innerText();
      await submitBy(page, page.locator('#EDITBUTTON'));
      await page.locator('#TITLEEDIT').fill('');
      await page.locator('#DUEEDIT').fill('not a date');
      await submitBy(page, page.locator('#SAVEBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
      assert.match(dialogs.join('\n'), /Due: 'not a date' is not a valid date/);
      await submitBy(page, page.locator('#CANCELBUTTON'));
      await page.locator('#TITLEEDIT', { hasText: before }).waitFor();
    });
  });
});
