// The demonstration application in a real browser: a to-do list made only of the framework's controls, laid out in
// its form file. Typing and submitting, Enter in an edit, an asynchronous click that changes the page without
// reloading it, a submit after callbacks and the same post sent again, the progress overlay around it, texts with markup shown as text, a second form shown and closed,
// a window resize reported to the server, and the cold load of the page. Every test fails on a page error or a
// console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import {
  holdCallbacks,
  openMainPage,
  readMainPage,
  settled,
  submitBy,
  submitMainPage,
  waitForMainPage,
} from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A fresh context with its page of the main form; page errors, console errors and document requests are collected,
// and the test fails on any error once the body is done.
async function withMainPage(body, options = {}) {
  const context = await browser.newContext(options);
  try {
    const errors = [];
    context.on('weberror', (error) => errors.push(error.error().message));
    const { page, posts } = await openMainPage(context);
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    const documents = [];
    page.on('request', (request) => {
      // Page loads of the window itself; the size report loads a hidden frame.
      if (request.resourceType() === 'document' && request.frame() === page.mainFrame())
        documents.push({ method: request.method(), url: request.url() });
    });
    const result = await body({ context, page, posts, errors, documents });
    assert.deepEqual(errors, [], 'no page error and no console error');
    return result;
  } finally {
    await context.close();
  }
}

// Types a task and its estimate and presses Add; answers the fields the page posted.
async function addTask(page, task, estimate) {
  await page.locator('#TASKEDIT').fill(task);
  if (estimate !== undefined) await page.locator('#ESTIMATEEDIT').fill(estimate);
  const posted = page.waitForRequest((request) => request.method() === 'POST' && request.resourceType() === 'document');
  await submitMainPage(page);
  return new URLSearchParams((await posted).postData() ?? '');
}

// Clicks "Done with the first" and waits for the callback's reply to be applied.
async function clickDone(page) {
  const replied = page.waitForResponse((response) => response.url().includes('/callback'));
  await page.locator('#DONEBUTTON').click();
  await replied;
  await page.waitForFunction(() => !window.eventProcessing);
}

describe('the to-do list', () => {
  test('comes from its form file and shows its controls', kGuard, () =>
    withMainPage(async ({ page }) => {
      assert.equal(await page.locator('form[name="SubmitForm"] input[name="KV_FormName"]').inputValue(), 'DemoMainForm');
      assert.equal(await page.locator('#TASKEDIT').getAttribute('type'), 'TEXT');
      assert.equal(await page.locator('#ESTIMATEEDIT').inputValue(), '30m');
      assert.equal(await page.locator('#ADDBUTTON').inputValue(), 'Add');
      assert.equal(await page.locator('#ADDBUTTON').getAttribute('type'), 'submit');
      assert.equal(await page.locator('#NOTESMEMO').evaluate((element) => element.tagName), 'TEXTAREA');
      assert.equal(await page.locator('label[for="TASKEDIT"]').innerText(), 'What is there to do?');
      assert.equal((await readMainPage(page)).count, 'No tasks yet.');
      for (const object of ['TASKEDITKVCL', 'ESTIMATEEDITKVCL', 'ADDBUTTONKVCL', 'TASKLISTKVCL', 'DONEBUTTONKVCL'])
        assert.equal(await page.evaluate((name) => typeof window[name], object), 'object', object);
    }));

  test('a task typed into the edit is submitted and shown on the list with its estimate', kGuard, () =>
    withMainPage(async ({ page }) => {
      const before = await readMainPage(page);
      const posted = await addTask(page, 'Buy milk', '1.5h');
      assert.equal(posted.get('TASKEDIT'), 'Buy milk');
      assert.equal(posted.get('ESTIMATEEDIT'), '1.5h');
      assert.equal(posted.get('KV_Action'), 'ADDBUTTON');
      const after = await readMainPage(page);
      assert.deepEqual(after.tasks, ['1. Buy milk (1:30)']);
      assert.equal(after.count, '1 task, 1:30 estimated');
      assert.equal(after.status, 'Added: Buy milk');
      assert.equal(after.submits, before.submits + 1);
      assert.equal(after.session, before.session);
      assert.equal(await page.locator('#TASKEDIT').inputValue(), '', 'the edit is cleared for the next task');
      assert.equal(await page.locator('#ESTIMATEEDIT').inputValue(), '1.5h', 'the estimate stays as typed');
      await addTask(page, 'Walk the dog', '45');
      const two = await readMainPage(page);
      assert.deepEqual(two.tasks, ['1. Buy milk (1:30)', '2. Walk the dog (0:45)']);
      assert.equal(two.count, '2 tasks, 2:15 estimated');
    }));

  // Enter in either edit adds the task typed (the README says "press Add or Enter").
  for (const { edit, estimate, shown } of [
    { edit: 'TASKEDIT', estimate: undefined, shown: '0:30' },
    { edit: 'ESTIMATEEDIT', estimate: '2h', shown: '2:00' },
  ]) {
    test(`Enter in ${edit} runs the form's default action and adds the task`, kGuard, () =>
      withMainPage(async ({ page, documents }) => {
        await page.locator('#TASKEDIT').fill('Water the plants');
        if (estimate !== undefined) await page.locator('#ESTIMATEEDIT').fill(estimate);
        const posted = page.waitForRequest((request) => request.method() === 'POST');
        await Promise.all([page.waitForNavigation(), page.locator(`#${edit}`).press('Enter')]);
        await waitForMainPage(page);
        const body = new URLSearchParams((await posted).postData() ?? '');
        assert.equal(body.get('KV_Action'), edit, 'the edit submits for itself');
        assert.ok(body.get('KV_Token'), 'the page proves its origin');
        assert.deepEqual(documents.map((request) => request.method), ['POST'],
          "one page request: the framework's POST");
        const list = await readMainPage(page);
        assert.deepEqual(list.tasks, [`1. Water the plants (${shown})`]);
        assert.equal(list.status, 'Added: Water the plants');
        assert.equal(list.submits, 1, 'counted as a submitted task');
      }));
  }

  test('a submit of the controls\' form without a button names the first submit element with "default"', kGuard, () =>
    withMainPage(async ({ page }) => {
      await page.locator('#TASKEDIT').fill('Read');
      const posted = page.waitForRequest((request) => request.method() === 'POST');
      await Promise.all([
        page.waitForNavigation(),
        page.evaluate(() => document.getElementById('TASKEDIT').form.requestSubmit()),
      ]);
      await waitForMainPage(page);
      const body = new URLSearchParams((await posted).postData() ?? '');
      assert.equal(body.get('KV_Action'), 'ADDBUTTON');
      assert.equal(body.get('KV_ActionParam'), 'default');
      assert.deepEqual((await readMainPage(page)).tasks, ['1. Read (0:30)']);
    }));

  test('an asynchronous click changes the list and the labels without reloading the page', kGuard, () =>
    withMainPage(async ({ page, documents }) => {
      await addTask(page, 'First');
      await addTask(page, 'Second');
      await page.evaluate(() => {
        window.kvSamePage = true;
      });
      const loads = documents.length;
      await clickDone(page);
      const shown = await readMainPage(page);
      assert.deepEqual(shown.tasks, ['1. Second (0:30)']);
      assert.equal(shown.count, '1 task, 0:30 estimated');
      assert.equal(shown.status, 'Done: First');
      assert.equal(await page.evaluate(() => window.kvSamePage), true, 'the page was not reloaded');
      assert.equal(documents.length, loads, 'no page request');
      await clickDone(page);
      await clickDone(page);
      const empty = await readMainPage(page);
      assert.deepEqual(empty.tasks, []);
      assert.equal(empty.count, 'No tasks yet.');
      assert.equal(empty.status, 'Nothing left to do.');
    }));

  // A callback advances the session's track id without a new page: a submit from the page after callbacks still comes
  // from the current page and runs. The same post sent again from what is then an older page (a reload that sends it
  // again, a replay of the request) changes nothing and shows the page as it stands.
  test('a submit after callbacks runs, and the same post sent again adds nothing', kGuard, () =>
    withMainPage(async ({ page }) => {
      await addTask(page, 'First');
      await addTask(page, 'Second');
      await clickDone(page);
      await clickDone(page);
      const posted = page.waitForRequest((request) => request.method() === 'POST' && request.resourceType() === 'document');
      await addTask(page, 'Third');
      const add = await posted;
      const expected = ['1. Third (0:30)'];
      assert.deepEqual((await readMainPage(page)).tasks, expected, 'the submit after two callbacks ran');

      const resent = page.waitForRequest((request) => request.resourceType() === 'document');
      await page.reload();
      assert.equal((await resent).postData(), add.postData(), 'the reload sends the post again');
      await waitForMainPage(page);
      assert.deepEqual((await readMainPage(page)).tasks, expected, 'a reload adds nothing');
      const replay = await page.request.post(add.url(), {
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        data: add.postData(),
      });
      assert.equal(replay.status(), 200);
      assert.ok((await replay.text()).includes('Korvella demo'), 'the replay is shown the page');
      await page.goto(add.url());
      await waitForMainPage(page);
      assert.deepEqual((await readMainPage(page)).tasks, expected, 'a replayed request adds nothing');
      await addTask(page, 'Fourth');
      assert.deepEqual((await readMainPage(page)).tasks, [...expected, '2. Fourth (0:30)'], 'the current page still submits');
    }));

  // A page that is no longer the session's current one: another tab of the session moved on, or a reload sends the
  // post of an older page again. Its post runs nothing, and the user is told so over the page as it stands.
  const kOutOfDateCases = [
    {
      what: 'another tab of the session moved on',
      async stale({ context, page }) {
        const other = await context.newPage();
        await other.goto(baseURL());
        await waitForMainPage(other);
        await addTask(other, 'B1');
        await other.close();
        await page.locator('#TASKEDIT').fill('A1');
        await submitMainPage(page);
      },
      tasks: ['1. B1 (0:30)'],
    },
    {
      what: 'a reload sends the post of the page before again',
      async stale({ page }) {
        await addTask(page, 'Once');
        await page.reload();
        await waitForMainPage(page);
      },
      tasks: ['1. Once (0:30)'],
    },
  ];
  for (const { what, stale, tasks } of kOutOfDateCases) {
    test(`a post from a page that is out of date (${what}) changes nothing and says so`, kGuard, () =>
      withMainPage(async ({ context, page }) => {
        const told = [];
        page.on('dialog', (dialog) => {
          told.push(dialog.message());
          dialog.dismiss();
        });
        await stale({ context, page });
        assert.deepEqual(told, [
          'This page was out of date: the application had moved on since (in another tab or window, or with a page ' +
            'sent again), so nothing was changed. The page now shows where the application stands.',
        ]);
        assert.deepEqual((await readMainPage(page)).tasks, tasks);
        // The page shown is the current one: its next post runs, and says nothing.
        await addTask(page, 'Next');
        assert.deepEqual((await readMainPage(page)).tasks, [...tasks, `${tasks.length + 1}. Next (0:30)`]);
        assert.equal(told.length, 1);
      }));
  }

  test('a task with markup shows literally, after a submit and after a callback', kGuard, () =>
    withMainPage(async ({ page }) => {
      const task = '<b>bold</b> & "q" <img src=x onerror="window.kvInjected=1">';
      await addTask(page, task);
      await addTask(page, 'Next');
      const shown = await readMainPage(page);
      assert.equal(shown.status, `Added: Next`);
      assert.equal(shown.tasks[0], `1. ${task} (0:30)`);
      await clickDone(page);
      assert.equal((await readMainPage(page)).status, `Done: ${task}`);
      assert.equal(await page.locator('#TASKLIST b, #STATUSLABEL b, #TASKLIST img, #STATUSLABEL img').count(), 0);
      assert.equal(await page.evaluate(() => window.kvInjected), undefined);
    }));

  test('an estimate that is no duration is refused by the page before it posts', kGuard, () =>
    withMainPage(async ({ page, documents }) => {
      await page.locator('#TASKEDIT').fill('Sometime');
      await page.locator('#ESTIMATEEDIT').fill('soon');
      const loads = documents.length;
      const messages = [];
      const alerted = (dialog) => {
        messages.push(dialog.message());
        dialog.dismiss();
      };
      page.on('dialog', alerted);
      await page.locator('#ADDBUTTON').click();
      // Every check the click leads to has run once the page is free again.
      await page.waitForFunction(() => !GSubmitting && !window.eventProcessing && !IsLocked());
      page.off('dialog', alerted);
      assert.deepEqual(messages, ['The value of Estimate is in an incorrect format.\nPlease correct the value.'],
        'one click, one alert');
      assert.equal(documents.length, loads, 'nothing was posted');
      await page.locator('#ESTIMATEEDIT').fill('2h');
      await submitMainPage(page);
      assert.deepEqual((await readMainPage(page)).tasks, ['1. Sometime (2:00)']);
    }));

  test('the notes keep their lines over a submit', kGuard, () =>
    withMainPage(async ({ page }) => {
      await page.locator('#NOTESMEMO').fill('one\n\ntwo <three>');
      await submitMainPage(page);
      assert.equal(await page.locator('#NOTESMEMO').inputValue(), 'one\n\ntwo <three>');
    }));

  test('a second form is shown and closed, and the list is as it was', kGuard, () =>
    withMainPage(async ({ page }) => {
      await addTask(page, 'Kept');
      await Promise.all([page.waitForNavigation(), page.locator('#ABOUTBUTTON').click()]);
      await page.locator('#ABOUTTEXT').waitFor();
      assert.equal(await page.locator('form[name="SubmitForm"] input[name="KV_FormName"]').inputValue(), 'DemoAboutForm');
      assert.match(await page.locator('#ABOUTTEXT').innerText(), /second form of the same session/);
      await Promise.all([page.waitForNavigation(), page.locator('#CLOSEBUTTON').click()]);
      await waitForMainPage(page);
      assert.deepEqual((await readMainPage(page)).tasks, ['1. Kept (0:30)']);
    }));
});

// Every form of the demonstration has an exit that the keyboard reaches: from the top of its page, Tab comes to it
// without leaving the page or getting stuck, and Enter takes it, back to the form that showed this one.
const kMaxTabs = 80;
const kPassword = process.env.KORVELLA_DEMO_PASSWORD ?? '';
const aboutShown = (page) => page.locator('#ABOUTHEADING', { hasText: 'About this demo' }).waitFor();
const kKeyboardExits = [
  { form: 'About', open: (page) => submitBy(page, page.locator('#ABOUTBUTTON')), exit: 'CLOSEBUTTON' },
  { form: 'Planner', open: (page) => submitBy(page, page.locator('#PLANNERBUTTON')), exit: 'CLOSEBUTTON' },
  { form: 'Board', open: (page) => submitBy(page, page.locator('#BOARDBUTTON')), exit: 'BACKBUTTON' },
  { form: 'Layout', open: (page) => submitBy(page, page.locator('#LAYOUTBUTTON')), exit: 'BACKBUTTON' },
  { form: 'Data', open: (page) => submitBy(page, page.locator('#DATABUTTON')), exit: 'CLOSEBUTTON' },
  {
    form: 'Attach a file',
    async open(page) {
      await submitBy(page, page.locator('#ABOUTBUTTON'));
      await submitBy(page, page.locator('#ATTACHBUTTON'));
    },
    exit: 'BACKBUTTON',
    back: aboutShown,
  },
  {
    form: 'Protected area',
    async open(page) {
      await page.goto(new URL('protected/', baseURL()).href);
      await settled(page);
    },
    exit: 'LEAVEBUTTON',
    options: { httpCredentials: { username: 'demo', password: kPassword } },
  },
];

describe('keyboard', () => {
  for (const { form, open, exit, back = waitForMainPage, options } of kKeyboardExits) {
    test(`the ${form} form has an exit the keyboard reaches`, kGuard, () =>
      withMainPage(async ({ page }) => {
        await open(page);
        const focused = () => page.evaluate(() => document.activeElement?.id ?? '');
        let presses = 0;
        while ((await focused()) !== exit) {
          assert.ok(presses++ < kMaxTabs, `Tab reached ${exit} within ${kMaxTabs} presses`);
          await page.keyboard.press('Tab');
        }
        await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
        await back(page);
      }, options));
  }
});

describe('the browser runtime on the demo', () => {
  test('the progress overlay shows while a callback with changes is under way and goes when it ends', kGuard, () =>
    withMainPage(async ({ page }) => {
      await addTask(page, 'Overlay');
      const release = await holdCallbacks(page);
      const overlay = () =>
        page.evaluate(() => document.getElementById('ProgressIndicator').style.visibility === 'visible');
      assert.equal(await overlay(), false);
      await page.locator('#TASKEDIT').fill('changed, so the callback posts');
      const request = page.waitForRequest((sent) => sent.url().includes('/callback'));
      await page.locator('#DONEBUTTON').click();
      assert.equal((await request).method(), 'POST');
      await page.waitForFunction(() => document.getElementById('ProgressIndicator').style.visibility === 'visible');
      release();
      await page.waitForFunction(() => !window.eventProcessing);
      assert.equal(await overlay(), false);
      assert.equal((await readMainPage(page)).status, 'Done: Overlay');
    }));

  // The reply of a callback sends the notes back as they were posted; keys the user pressed while it was under way
  // are newer, stay in the memo, and go with the next callback.
  test('text typed into the notes while a callback is under way survives its reply', kGuard, () =>
    withMainPage(async ({ page }) => {
      const release = await holdCallbacks(page);
      const memo = page.locator('#NOTESMEMO');
      await memo.focus();
      await page.keyboard.type('typing during cal');
      const first = page.waitForRequest((sent) => sent.url().includes('/callback'));
      await page.locator('#DONEBUTTON').click();
      assert.equal(new URLSearchParams((await first).postData() ?? '').get('NOTESMEMO'), 'typing during cal');
      // The overlay of the callback takes the pointer, not the keyboard.
      await memo.focus();
      await page.keyboard.press('End');
      await page.keyboard.type('lback');
      const applied = page.waitForResponse((response) => response.url().includes('/callback'));
      release();
      assert.match(await (await applied).text(), /typing during cal</, 'the reply carries the notes as they were sent');
      await page.waitForFunction(() => !window.eventProcessing);
      assert.equal(await memo.inputValue(), 'typing during callback');
      await page.unroute('**/callback*');
      const second = page.waitForRequest((sent) => sent.url().includes('/callback'));
      await clickDone(page);
      assert.equal(new URLSearchParams((await second).postData() ?? '').get('NOTESMEMO'), 'typing during callback');
      assert.equal(await memo.inputValue(), 'typing during callback');
    }));

  test('a window resize is reported to the server', kGuard, () =>
    withMainPage(
      async ({ page }) => {
        const before = await readMainPage(page);
        const report = page.waitForRequest((request) => request.url().includes('/RESIZE'));
        await page.setViewportSize({ width: 900, height: 640 });
        const sent = new URL((await report).url());
        const width = Number(sent.searchParams.get('KV_width'));
        const height = Number(sent.searchParams.get('KV_height'));
        assert.ok(width > before.width && height > before.height, `${width} x ${height} after ${before.width} x ${before.height}`);
        await page.waitForFunction(() => !GSubmitting);
        await submitMainPage(page);
        const after = await readMainPage(page);
        assert.equal(after.width, width, 'the server kept the reported width');
        assert.equal(after.height, height);
      },
      { viewport: { width: 700, height: 500 } },
    ));

  test('a full page in a window that kept its size reports no size', kGuard, () =>
    withMainPage(async ({ page }) => {
      // The first page may tell the server the size the window really has; from then on the server knows it.
      const reports = [];
      page.on('request', (request) => {
        if (request.url().includes('/RESIZE')) reports.push(request.url());
      });
      await submitMainPage(page);
      await submitMainPage(page);
      assert.deepEqual(reports, [], 'no size report after a page in an unchanged window');
    }));

  test('cold load of the page with all its scripts', kGuard, async (t) => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
      });
      const scripts = [];
      page.on('response', (response) => {
        if (response.request().resourceType() === 'script') scripts.push(response.url());
      });
      await page.goto(baseURL());
      await waitForMainPage(page);
      await page.waitForFunction(() => performance.timing.loadEventEnd > 0);
      const timing = await page.evaluate(() => {
        const t = performance.timing;
        return { load: t.loadEventEnd - t.navigationStart, ready: t.domContentLoadedEventEnd - t.navigationStart };
      });
      assert.ok(scripts.length >= 4, `the page fetched its scripts: ${scripts.join(' ')}`);
      assert.deepEqual(errors, []);
      t.diagnostic(`cold load of the main page: ${timing.load} ms to the load event (${timing.ready} ms to DOM ready), ` +
        `${scripts.length} scripts fetched`);
    } finally {
      await context.close();
    }
  });
});
