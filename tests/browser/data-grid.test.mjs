// The data form's grid, navigator and category lookup in a real browser: the grid pages through the tasks five at
// a time around the current one and a click on a row shows that task, the navigator edits and posts a task with a
// category chosen in the lookup (and none again), and a fresh session reads the change back from the database; a note
// longer than the memo allows is cut before it is stored; a task the navigator added is deleted after a question, and
// only by the session that added it, and once, whether the delete's post is sent again by a reload or replayed;
// the status line follows the navigator. Fails on any page or console error.
//
// The tests that add tasks live here, one after the other, and no other file adds any: a test elsewhere that reads
// "the last task" is not disturbed by a task of this file.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { navigatorButton, openDataForm, settled, submitBy, withDemoForm } from './lib/demo.mjs';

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

  test('the status line follows the navigator, and a click on a grid row shows that task, also from an edit', kGuard,
    async () => {
      await withDataForm(async (page) => {
        const status = page.locator('#STATUSLABEL');
        const position = (number) =>
          page.locator('#POSITIONLABEL', { hasText: new RegExp(`^Task ${number} of \\d+$`) });
        // An edit started by the form's button and left by the navigator's move: the status line no longer says
        // "Editing".
        await submitBy(page, page.locator('#EDITBUTTON'));
        await status.filter({ hasText: /^Editing$/ }).waitFor();
        await submitBy(page, navigatorButton(page, 'Next'));
        await position(2).waitFor();
        assert.equal((await status.innerText()).trim(), '', 'a move says nothing');

        const first = (await gridRows(page).first().locator('td').nth(2).innerText()).trim();
        await submitBy(page, gridRows(page).first());
        await position(1).waitFor();
        await page.locator('#TITLEEDIT', { hasText: first }).waitFor();
        assert.equal(await gridRows(page).first().locator('td').first().innerText(), '*');

        // An edit started by the navigator and left by a click on a row.
        await submitBy(page, navigatorButton(page, 'Edit'));
        await status.filter({ hasText: /^Editing$/ }).waitFor();
        await submitBy(page, gridRows(page).nth(1));
        await position(2).waitFor();
        assert.equal((await status.innerText()).trim(), '');
        await submitBy(page, navigatorButton(page, 'Edit'));
        await submitBy(page, navigatorButton(page, 'Cancel'));
        await status.filter({ hasText: /^Changes dropped$/ }).waitFor();
        await position(2).waitFor();
      });
    });

  test('a task filed under a category can be filed under none again', kGuard, async () => {
    // The second task: the other tests write the first and the last one.
    const fileUnder = async (page, label) => {
      await submitBy(page, page.locator('#NEXTBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: /^Task 2 of/ }).waitFor();
      await submitBy(page, navigatorButton(page, 'Edit'));
      await page.locator('#CATEGORYLOOKUP').selectOption({ label });
      await submitBy(page, navigatorButton(page, 'Post'));
      await page.locator('#STATUSLABEL', { hasText: 'Saved' }).waitFor();
    };
    let category;
    await withDataForm(async (page) => {
      await submitBy(page, page.locator('#NEXTBUTTON'));
      await submitBy(page, navigatorButton(page, 'Edit'));
      category = (await page.locator('#CATEGORYLOOKUP option').last().innerText()).trim();
      await submitBy(page, navigatorButton(page, 'Cancel'));
      await submitBy(page, page.locator('#PRIORBUTTON'));
      await fileUnder(page, category);
      assert.equal((await page.locator('#CATEGORYLOOKUP').innerText()).trim(), category);
    });
    await withDataForm(async (page) => {
      await fileUnder(page, '(none)');
      assert.equal((await page.locator('#CATEGORYLOOKUP').innerText()).trim(), '');
    });
    await withDataForm(async (page) => {
      await submitBy(page, page.locator('#NEXTBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: /^Task 2 of/ }).waitFor();
      assert.equal((await page.locator('#CATEGORYLOOKUP').innerText()).trim(), '', 'read back from the database');
    });
  });

  test('a note longer than the memo allows is cut before it reaches the database', kGuard, async () => {
    const kLimit = 2000;
    const secondTask = async (page) => {
      await submitBy(page, page.locator('#NEXTBUTTON'));
      await page.locator('#POSITIONLABEL', { hasText: /^Task 2 of/ }).waitFor();
    };
    const save = async (page, notes) => {
      await submitBy(page, page.locator('#EDITBUTTON'));
      // Set as a script would, past the text area's own maxlength.
      await page.locator('#NOTESMEMO').evaluate((memo, text) => {
        memo.value = text;
      }, notes);
      await submitBy(page, page.locator('#SAVEBUTTON'));
      await page.locator('#STATUSLABEL', { hasText: 'Saved' }).waitFor();
    };
    let notes;
    await withDataForm(async (page) => {
      await secondTask(page);
      notes = await page.locator('#NOTESMEMO').inputValue();
      await save(page, 'x'.repeat(kLimit + 500));
    });
    await withDataForm(async (page) => {
      await secondTask(page);
      assert.equal(await page.locator('#NOTESMEMO').inputValue(), 'x'.repeat(kLimit), 'read back from the database');
      await save(page, notes);
    });
  });

  test('a task added through the navigator is deleted after a question, and only by the session that added it',
    kGuard, async () => {
      const title = `Added to be deleted ${Date.now()}`;
      await withDataForm(async (page) => {
        const first = await page.locator('#TITLEEDIT').innerText();
        assert.equal(await navigatorButton(page, 'Delete').count(), 0, 'no Delete on a task of the others');
        // A post that names Delete all the same deletes nothing.
        await Promise.all([
          page.waitForEvent('load'),
          page.evaluate(() => SubmitClickConfirm('TASKSNAVIGATOR', 'Delete', false, '')),
        ]);
        await settled(page);
        await page.locator('#TITLEEDIT', { hasText: first }).waitFor();

        await submitBy(page, navigatorButton(page, 'Insert'));
        await page.locator('#STATUSLABEL', { hasText: 'New task' }).waitFor();
        await page.locator('#TITLEEDIT').fill(title);
        await submitBy(page, navigatorButton(page, 'Post'));
        await page.locator('#STATUSLABEL', { hasText: 'Saved' }).waitFor();
        await page.locator('#TITLEEDIT', { hasText: title }).waitFor();
        const added = await page.locator('#POSITIONLABEL').innerText();

        // Another session reads the task but is not offered its Delete.
        await withDataForm(async (other) => {
          await submitBy(other, navigatorButton(other, 'Last'));
          await other.locator('#TITLEEDIT', { hasText: title }).waitFor();
          assert.equal(await navigatorButton(other, 'Delete').count(), 0);
        });

        // Asked first: declined, nothing is posted; accepted, the task goes.
        const questions = [];
        let answer = 'dismiss';
        page.on('dialog', (dialog) => {
          questions.push(dialog.message());
          dialog[answer]();
        });
        const loads = [];
        page.on('request', (request) => request.resourceType() === 'document' && loads.push(request.url()));
        await navigatorButton(page, 'Delete').click();
        await settled(page);
        assert.equal(questions.length, 1);
        assert.deepEqual(loads, [], 'declined: nothing posted');
        assert.equal(await page.locator('#POSITIONLABEL').innerText(), added);
        answer = 'accept';
        await submitBy(page, navigatorButton(page, 'Delete'));
        await page.locator('#STATUSLABEL', { hasText: 'Deleted' }).waitFor();
        assert.deepEqual(questions, ['Delete this task for good?', 'Delete this task for good?']);
        assert.equal(await page.locator('#TBLTASKSGRID td', { hasText: title }).count(), 0);
      });
      await withDataForm(async (page) => {
        await submitBy(page, navigatorButton(page, 'Last'));
        assert.notEqual(await page.locator('#TITLEEDIT').innerText(), title, 'gone from the database');
      });
    });

  // A post from a page that is no longer current changes nothing: after the navigator's Delete, a reload that sends
  // the post again and a replay of the same request delete nothing more. The task deleted is one the test inserted.
  // Two tasks of the session's own: after the first is deleted the page shows the second, whose Delete the page
  // offers, so a delete post that ran again would take it.
  test('a delete sent again by a reload or a replayed request deletes nothing more', kGuard, async () => {
    const stamp = Date.now();
    const [kept, deleted] = [`Inserted to be kept ${stamp}`, `Inserted to be deleted ${stamp}`];
    const position = async (page) => (await page.locator('#POSITIONLABEL').innerText()).trim();
    let count;
    await withDataForm(async (page) => {
      page.on('dialog', (dialog) => dialog.accept());
      for (const title of [kept, deleted]) {
        await submitBy(page, navigatorButton(page, 'Insert'));
        await page.locator('#TITLEEDIT').fill(title);
        await submitBy(page, navigatorButton(page, 'Post'));
        await page.locator('#TITLEEDIT', { hasText: title }).waitFor();
      }
      count = Number((await position(page)).match(/of (\d+)/)[1]);

      const posted = page.waitForRequest((request) => request.method() === 'POST' && request.resourceType() === 'document');
      await submitBy(page, navigatorButton(page, 'Delete'));
      const deletion = await posted;
      await page.locator('#POSITIONLABEL', { hasText: new RegExp(`of ${count - 1}$`) }).waitFor();
      const shown = await position(page);
      await page.locator('#TITLEEDIT', { hasText: kept }).waitFor();
      assert.equal(await navigatorButton(page, 'Delete').count(), 1, 'the page offers to delete the task shown');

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
      await page.locator('#TITLEEDIT', { hasText: kept }).waitFor();
      // The task kept goes too, by a click of its own.
      await submitBy(page, navigatorButton(page, 'Delete'));
      await page.locator('#POSITIONLABEL', { hasText: new RegExp(`of ${count - 2}$`) }).waitFor();
    });
    await withDataForm(async (page) => {
      await page.locator('#POSITIONLABEL', { hasText: new RegExp(`of ${count - 2}$`) }).waitFor();
      await submitBy(page, navigatorButton(page, 'Last'));
      assert.ok(![kept, deleted].includes(await page.locator('#TITLEEDIT').innerText()));
    });
  });
});
