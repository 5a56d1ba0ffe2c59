// The demonstration's data form in a real browser: the tasks kept in the SQLite file beside the program, shown in
// bound controls. A task is edited, saved, and read back from the database by a fresh session; a value a field
// refuses is reported and cancelled, and so is a title longer than its column; of two sessions editing one task the
// later save is refused. Fails on any page or console error.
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

// A fresh context on the data form, showing the first task; fails the test on any page or console error.
function withDataForm(body) {
  return withDemoForm(browser, openDataForm, body);
}

// The messages of the page's dialogs, each dismissed, in the order they come.
function dismissedDialogs(page) {
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  return dialogs;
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
      // The form's own Prior brought the first task back: the navigator offers no way before it.
      for (const name of ['First', 'Prior'])
        assert.equal(await navigatorButton(page, name).getAttribute('onclick'), null, `${name} on the first task`);
    });
    await withDataForm(async (page) => {
      // Browsing: the bound edit shows as a label with the title, the memo keeps both lines.
      await page.locator('#TITLEEDIT', { hasText: title }).waitFor();
      assert.equal(await page.locator('#NOTESMEMO').inputValue(), 'first line\nsecond line');
    });
  });

  test('a value the field refuses is reported and the task stays as it was', kGuard, async () => {
    await withDataForm(async (page) => {
      const dialogs = dismissedDialogs(page);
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

  test('a title longer than its column is refused with a message, never cut', kGuard, async () => {
    await withDataForm(async (page) => {
      const dialogs = dismissedDialogs(page);
      const before = (await page.locator('#TITLEEDIT').innerText()).trim();
      await submitBy(page, page.locator('#EDITBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
      assert.equal(await page.locator('#TITLEEDIT').getAttribute('maxlength'), '60', 'the column\'s size');
      // A browser that does not keep to the page's limit (or a script) sends more than the column holds.
      await page.locator('#TITLEEDIT').evaluate((input) => {
        input.value = 'A title of sixty-one characters, one more than the column has';
      });
      await submitBy(page, page.locator('#SAVEBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
      assert.match(dialogs.join('\n'), /Title: The text has 61 characters, more than the 60 allowed/);
      assert.doesNotMatch(await page.locator('#STATUSLABEL').innerText(), /Saved/);
      await submitBy(page, page.locator('#CANCELBUTTON'));
      await page.locator('#TITLEEDIT', { hasText: before }).waitFor();
    });
  });

  test('of two sessions editing one task, the later save is refused and writes nothing', kGuard, async () => {
    // Dates of this run's own, so that a date left by an earlier run is no help. Only the due date is written:
    // the other tests write other columns of the first task, which a save here does not compare.
    const day = (offset) =>
      new Date(Date.UTC(2100, 0, 1) + ((Date.now() % 36_500) + offset) * 86_400_000).toISOString().slice(0, 10);
    const earlier = day(0);
    const later = day(1);
    await withDataForm(async (a) => {
      await withDataForm(async (b) => {
        // Both have read the first task; both edit it.
        const found = (await b.locator('#DUEEDIT').innerText()).trim();
        for (const page of [a, b]) {
          await submitBy(page, page.locator('#EDITBUTTON'));
          await page.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
        }
        await a.locator('#DUEEDIT').fill(earlier);
        await submitBy(a, a.locator('#SAVEBUTTON'));
        await a.locator('#STATUSLABEL', { hasText: 'Saved' }).waitFor();

        await b.locator('#DUEEDIT').fill(later);
        await submitBy(b, b.locator('#SAVEBUTTON'));
        await b.locator('#STATUSLABEL', { hasText: 'Not done: Record not found or changed by another user' }).waitFor();
        await b.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
        assert.equal(await b.locator('#DUEEDIT').inputValue(), later, 'the refused session keeps what it typed');

        // Dropping the edit and reading the task again shows the earlier session's date: nothing was overwritten.
        await submitBy(b, b.locator('#CANCELBUTTON'));
        await submitBy(b, navigatorButton(b, 'Refresh'));
        await b.locator('#DUEEDIT', { hasText: earlier }).waitFor();

        // Having read it, the later session writes: it puts the date back as it found it.
        await submitBy(b, b.locator('#EDITBUTTON'));
        await b.locator('#POSITIONLABEL', { hasText: '(editing)' }).waitFor();
        await b.locator('#DUEEDIT').fill(found);
        await submitBy(b, b.locator('#SAVEBUTTON'));
        await b.locator('#STATUSLABEL', { hasText: 'Saved' }).waitFor();
      });
    });
  });
});
