// The choice and display controls in a real browser, on the demonstration's task board: check boxes (plain and
// drawn), a radio group, a plain and a scripted combo, a list box with several items chosen and an ordered list
// reordered, all submitted and read back; the radio group's items replaced by an asynchronous reply; the progress
// bar moved by one; an asynchronous timer that fires three times and stops; the auto-save timer switched on and off
// by callbacks, saving without a reload while the user types; the notifier's follow-up call made once; an owner
// whose name is markup shown as text by the scripted combo; and the link to the About form. Every test fails on a page
// error or a console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { holdCallbacks, openMainPage } from './lib/demo.mjs';
import { pauseClock, waitInPage } from './lib/fixture.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kTasks = ['Write the report', 'Book the room', 'Call the printer'];

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Waits until the page's start-up code has run and no submit or callback is under way.
async function settled(page) {
  await page.waitForFunction(
    () =>
      performance.timing.loadEventEnd > 0 &&
      !GSubmitting &&
      typeof kvSizeReportTimer != 'undefined' &&
      !kvSizeReportTimer &&
      !window.eventProcessing,
  );
}

// Clicks ALocator and waits for the page that the submit brings.
async function submitBy(page, locator) {
  await Promise.all([page.waitForEvent('load'), locator.click()]);
  await settled(page);
}

// A fresh context on the task board; hands the page and every request the page sent (URL and body) to ABody, and
// fails the test on any page or console error.
async function withBoard(body) {
  const context = await browser.newContext();
  try {
    const errors = [];
    const { page } = await openMainPage(context);
    const requests = [];
    page.on('request', (request) => requests.push({ url: request.url(), body: request.postData() ?? '' }));
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    await submitBy(page, page.locator('#BOARDBUTTON'));
    await page.locator('#SUMMARYLABEL', { hasText: 'Nothing saved yet' }).waitFor();
    await body(page, requests);
    assert.deepEqual(errors, [], 'no page error and no console error');
  } finally {
    await context.close();
  }
}

// Makes a choice in every control of the board: two tasks, a priority, "done", the drawn check box, an owner in the
// scripted combo, a view, and a new order; kEveryChoiceSaved is what saving them says.
async function chooseInEveryControl(page) {
  await page.locator('#TASKBOX').selectOption([{ label: kTasks[0] }, { label: kTasks[2] }]);
  await page.locator('#PRIORITYCOMBO').selectOption({ label: 'High' });
  await page.locator('#DONECHECK_CHECKBOX').check();
  // The drawn check box toggles a hidden field behind its picture.
  await page.locator('#REMINDCHECK a').click();
  assert.equal(await page.locator('#REMINDCHECK_CHECKBOX').inputValue(), 'On');
  // The scripted combo opens its own drop-down; a click on an item shows it and closes the list.
  await page.locator('#OWNERCOMBO_Button').click();
  await page.locator('#OWNERCOMBO_item_1').waitFor({ state: 'visible' });
  await page.locator('#OWNERCOMBO_item_1').click();
  await page.locator('#OWNERCOMBO_Text', { hasText: 'Bo' }).waitFor();
  await page.locator('#OWNERCOMBO_DropDown').waitFor({ state: 'hidden' });
  // The radio group's caption checks its button.
  await page.locator('#VIEWGROUP span', { hasText: 'Open' }).click();
  assert.equal(await page.locator('#VIEWGROUP_INPUT_2').isChecked(), true);
  // The ordered list: the top item cannot move up; one item moves, then two adjacent items together.
  const list = page.locator('#ORDERBOXlist');
  await list.selectOption({ label: kTasks[0] });
  assert.equal(await page.locator('#ORDERBOXup').isDisabled(), true, 'the top item cannot move up');
  await list.selectOption({ label: kTasks[2] });
  await page.locator('#ORDERBOXup').click();
  assert.deepEqual(await orderShown(page), [kTasks[0], kTasks[2], kTasks[1]]);
  await list.selectOption([{ label: kTasks[2] }, { label: kTasks[1] }]);
  await page.locator('#ORDERBOXup').click();
  assert.deepEqual(await orderShown(page), [kTasks[2], kTasks[1], kTasks[0]]);
}
const kEveryChoiceSaved =
  `Saved: ${kTasks[0]} (High, done); chosen: ${kTasks[0]}, ${kTasks[2]}; owner: Bo; remind: yes; view: Open; ` +
  `order: ${kTasks[2]} / ${kTasks[1]} / ${kTasks[0]}`;

// The items of the ordered list in the order the page shows them.
async function orderShown(page) {
  return page.locator('#ORDERBOXlist option').allInnerTexts();
}

// The requests that called back ACallback.
function callsOf(requests, callback) {
  return requests.filter((request) => `${request.url}\n${request.body}`.includes(callback)).length;
}

describe('choice controls', () => {
  test('check boxes, combos, a multiple list, a radio group and a reordered list post what was chosen', kGuard, async () => {
    await withBoard(async (page, requests) => {
      await chooseInEveryControl(page);
      await submitBy(page, page.locator('#SAVEBUTTON'));
      await page.locator('#SUMMARYLABEL', { hasText: kEveryChoiceSaved }).waitFor();
      // A multiple selection posts each chosen index once.
      const save = requests.find((request) => /(^|&)SAVEBUTTON=|KV_Action=SAVEBUTTON/.test(request.body));
      assert.ok(save, 'the save was posted');
      assert.equal(new URLSearchParams(save.body).get('TASKBOX'), '0,2,');
      // The new page shows the choices as they were posted.
      assert.deepEqual(await page.locator('#TASKBOX option:checked').allInnerTexts(), [kTasks[0], kTasks[2]].map((t) => t.replace(/ /g, '\u00a0')));
      assert.equal(await page.locator('#PRIORITYCOMBO').inputValue(), '2');
      assert.equal(await page.locator('#DONECHECK_CHECKBOX').isChecked(), true);
      assert.equal(await page.locator('#VIEWGROUP_INPUT_2').isChecked(), true);
      assert.deepEqual(await orderShown(page), [kTasks[2], kTasks[1], kTasks[0]]);
      await page.locator('#WORKBARPercentage', { hasText: '33%' }).waitFor();
    });
  });

  test('an asynchronous reply replaces the radio group items as the page numbers and shows them', kGuard, async () => {
    await withBoard(async (page, requests) => {
      await page.locator('#COUNTBUTTON').click();
      await page.locator('#VIEWGROUP', { hasText: 'Open & waiting (3)' }).waitFor();
      const ids = await page.locator('#VIEWGROUP input').evaluateAll((inputs) => inputs.map((input) => input.id));
      assert.deepEqual(ids, ['VIEWGROUP_INPUT_1', 'VIEWGROUP_INPUT_2', 'VIEWGROUP_INPUT_3']);
      assert.equal(await page.locator('#VIEWGROUP_INPUT_1').isChecked(), true, 'the chosen item stays chosen');
      await page.locator('#VIEWGROUP span', { hasText: 'Done (0)' }).click();
      assert.equal(await page.locator('#VIEWGROUP_INPUT_3').isChecked(), true);

      // The notifier's follow-up call comes once: a later reply leaves its count as it was.
      await page.locator('#NOTICELABEL', { hasText: 'Follow-up calls: 1' }).waitFor();
      await page.locator('#FINISHBUTTON').click();
      await page.locator('#WORKBARPercentage', { hasText: '100%' }).waitFor();
      await settled(page);
      assert.equal(await page.locator('#NOTICELABEL').innerText(), 'Follow-up calls: 1');
      assert.equal(callsOf(requests, 'NOTIFIER.DoOnNotify'), 1);
    });
  });

  test('an asynchronous timer fires three times and stops', kGuard, async () => {
    await withBoard(async (page, requests) => {
      await page.locator('#CLOCKBUTTON').click();
      await page.locator('#TICKLABEL', { hasText: 'Ticks: 3 (stopped)' }).waitFor();
      await page.waitForFunction(() => window.CLOCK && !window.CLOCK.enabled && !window.CLOCK.timer);
      // Another reply comes and goes without the timer calling again.
      await page.locator('#FINISHBUTTON').click();
      await page.locator('#WORKBARPercentage', { hasText: '100%' }).waitFor();
      await settled(page);
      assert.equal(callsOf(requests, 'CLOCK.DoOnAsyncTimer'), 3);
      assert.equal(await page.locator('#TICKLABEL').innerText(), 'Ticks: 3 (stopped)');
    });
  });

  // The auto-save is an asynchronous timer, switched on and off by callbacks: a minute after it was switched on it
  // saves the board by a callback, without reloading the page, so that the keys the user types meanwhile (while the
  // save is under way too) stay in the field that has the focus. Time runs on the fake clock from the board on, so
  // that the minute passes only when the test says; the page's state is read from here, as its own timers are faked.
  test('the auto-save, switched on and off by callbacks, saves the whole board without a reload and loses no keystroke', kGuard, async () => {
    await withBoard(async (page, requests) => {
      // A choice in every control first: the callback that saves carries each of them, as a submit would.
      await chooseInEveryControl(page);
      const ticks = () => callsOf(requests, 'AUTOSAVER.DoOnAsyncTimer');
      const idle = () => waitInPage(page, () => !window.eventProcessing && !AjaxRequest.isActive());
      const switched = (caption) =>
        waitInPage(page, (text) => AUTOSAVEBUTTON.value == text && !window.eventProcessing, caption, caption);
      await page.clock.install();
      await pauseClock(page, 1);
      await page.locator('#AUTOSAVEBUTTON').click();
      await page.clock.runFor(20);
      await switched('Auto-save: on');
      await page.evaluate(() => {
        window.kvSamePage = true;
      });
      const owner = page.locator('#OWNEREDIT');
      await owner.focus();
      await page.keyboard.type('Dana');
      // The save is held until the user has typed on.
      const release = await holdCallbacks(page);
      const saving = page.waitForRequest(
        (request) => request.url().includes('/callback') || request.resourceType() === 'document',
      );
      await page.clock.runFor(60_000);
      const save = await saving;
      assert.match(save.url(), /callback=AUTOSAVER\.DoOnAsyncTimer/, 'the auto-save is a callback, not a reload');
      await page.keyboard.type(' Lee');
      release();
      await idle();
      await page.unroute('**/callback*');
      await waitInPage(page, () => SAVESLABEL.innerText == 'Auto-saves: 1');
      assert.equal(await page.locator('#SUMMARYLABEL').innerText(), kEveryChoiceSaved);
      await page.keyboard.type('!');
      assert.deepEqual(
        await page.evaluate(() => [window.kvSamePage, document.activeElement.id, OWNEREDIT.value]),
        [true, 'OWNEREDIT', 'Dana Lee!'],
        'the same page, the focus where it was, every key typed',
      );
      // The reply started the next minute; the next tick saves again.
      await page.clock.runFor(60_000);
      await waitInPage(page, () => SAVESLABEL.innerText == 'Auto-saves: 2' && !window.eventProcessing);
      // Off, while the minute runs out: the tick comes after the switch, saves nothing and leaves the timer off, and
      // no later minute brings another save. (The callbacks' own time-out is put beyond the minutes run here.)
      await page.evaluate(() => {
        window.GAjaxTimeout = 3_600_000;
      });
      const releaseOff = await holdCallbacks(page);
      const off = page.waitForRequest((request) => request.url().includes('callback=AUTOSAVEBUTTON'));
      await page.locator('#AUTOSAVEBUTTON').click();
      await page.clock.runFor(20);
      await off;
      await page.clock.runFor(60_000);
      await waitInPage(page, () => window.eventQueue.length == 1, undefined, 'the tick queued behind the switch');
      releaseOff();
      await switched('Auto-save: off');
      await idle();
      await page.unroute('**/callback*');
      await page.clock.runFor(180_000);
      await idle();
      assert.equal(ticks(), 3, 'the tick that was under way went out, and no other');
      assert.equal(await page.locator('#SAVESLABEL').innerText(), 'Auto-saves: 2');
      assert.equal(await page.evaluate(() => window.kvSamePage), true);
    });
  });

  // The scripted drop-down shows a clicked item's text as text: an owner typed as markup neither becomes an element
  // nor runs, in the drop-down, in the box that shows the choice, or on the page that saves it.
  test('an owner whose name is markup is shown as text when the scripted combo chooses it', kGuard, async () => {
    await withBoard(async (page) => {
      const owner = '<img src=x onerror="window.kvInjected=1">';
      await page.locator('#OWNEREDIT').fill(owner);
      await submitBy(page, page.locator('#ADDOWNERBUTTON'));
      await page.locator('#OWNERCOMBO_Button').click();
      const item = page.locator('#OWNERCOMBO_item_3');
      await item.waitFor({ state: 'visible' });
      assert.equal(await item.innerText(), owner);
      await item.click();
      await page.locator('#OWNERCOMBO_DropDown').waitFor({ state: 'hidden' });
      assert.equal(await page.locator('#OWNERCOMBO_Text').innerText(), owner);
      assert.equal(await page.locator('#OWNERCOMBO_Selected img, #OWNERCOMBO_DropDown img').count(), 0);
      assert.equal(await page.locator('#OWNERCOMBO input[name="OWNERCOMBO"]').inputValue(), '3');
      await submitBy(page, page.locator('#SAVEBUTTON'));
      await page.locator('#SUMMARYLABEL', { hasText: `owner: ${owner};` }).waitFor();
      // The page writes the chosen item's blanks as non-breaking spaces.
      assert.equal(await page.locator('#OWNERCOMBO_Text').innerText(), owner.replace(/ /g, '\u00a0'));
      assert.equal(await page.locator('body img[src="x"]').count(), 0);
      assert.equal(await page.evaluate(() => window.kvInjected), undefined);
    });
  });

  test('the link opens the About form and Close brings the board back', kGuard, async () => {
    await withBoard(async (page) => {
      await submitBy(page, page.locator('#ABOUTLINK'));
      await page.locator('#ABOUTHEADING', { hasText: 'About this demo' }).waitFor();
      await submitBy(page, page.locator('#CLOSEBUTTON'));
      await page.locator('#SUMMARYLABEL', { hasText: 'Nothing saved yet' }).waitFor();
    });
  });
});
