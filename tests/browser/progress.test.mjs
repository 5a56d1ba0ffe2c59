// The progress indicator on a fixture page that has one (its overlay and the four page functions the form writes
// from its scripts): shown for a submit in place of the lock, shown while a POST callback is under way and hidden
// afterwards whatever its outcome, never shown for a GET callback.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { callbackReply, takeProblems, waitInPage, withFixture } from './lib/fixture.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kCallback = '/$/callback';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const open = (body) => withFixture(browser, 'progress.html', {}, body);

const overlay = (page) =>
  page.evaluate(() => ({
    shown: document.getElementById('ProgressIndicator').style.visibility === 'visible',
    box: document.getElementById('ProgressIndicatorBox').style.visibility === 'visible',
    locked: IsLocked(),
  }));
const kShown = { shown: true, box: true, locked: false };
const kHidden = { shown: false, box: false, locked: false };

describe('progress indicator', () => {
  test('a submit shows the overlay in place of the lock', kGuard, () =>
    open(async ({ page, server }) => {
      server.respond('/$/', () => ({ status: 204 }));
      assert.deepEqual(await overlay(page), kHidden);
      await page.evaluate(() => SubmitClickConfirm('BUTTON1', '', false, ''));
      await server.next('/$/');
      assert.deepEqual(await overlay(page), kShown);
      assert.equal(await page.evaluate(() => document.elementFromPoint(30, 50).id), 'ProgressIndicator');
    }),
  );

  test('a GET callback leaves the overlay hidden', kGuard, () =>
    open(async ({ page, server }) => {
      await page.evaluate(() => executeAjaxEvent('', null, 'BUTTON1.DoOnAsyncClick', true, null, false));
      const request = await server.next(kCallback);
      assert.equal(request.method, 'GET');
      assert.deepEqual(await overlay(page), kHidden);
      await request.answer(callbackReply());
    }),
  );

  // What ends a POST callback; the overlay goes away in every case. Only the case that waits for the time-out
  // shortens it; the others keep the page's own, far longer than any busy machine takes to answer.
  const outcomes = [
    { what: 'a reply', answer: (request) => request.answer(callbackReply()) },
    { what: 'a malformed reply', answer: (request) => request.answer('<response><update>') },
    { what: 'a server error', answer: (request) => request.answer({ status: 500, body: 'failed' }), problem: /500/ },
    { what: 'no reply within the time-out', answer: async () => {}, timeout: 300 },
  ];
  for (const { what, answer, problem, timeout } of outcomes) {
    test(`a POST callback shows the overlay until ${what} ends it`, kGuard, () =>
      open(async ({ page, server, problems }) => {
        // The overlay is read as the callback leaves, before any time-out can have ended it.
        const shownAtSend = await page.evaluate((timeout) => {
          if (timeout) GAjaxTimeout = timeout;
          AddChangedControl('EDIT1');
          executeAjaxEvent('', null, 'BUTTON1.DoOnAsyncClick', true, null, false);
          return {
            shown: document.getElementById('ProgressIndicator').style.visibility === 'visible',
            box: document.getElementById('ProgressIndicatorBox').style.visibility === 'visible',
            locked: IsLocked(),
          };
        }, timeout);
        assert.deepEqual(shownAtSend, kShown);
        const request = await server.next(kCallback);
        assert.equal(request.method, 'POST');
        if (!timeout) assert.deepEqual(await overlay(page), kShown, 'still shown while the request waits');
        await answer(request);
        await waitInPage(page, () => !window.eventProcessing, undefined, 'the callback to end');
        assert.deepEqual(await overlay(page), kHidden);
        if (problem) assert.equal(await takeProblems(problems, problem), 1);
      }),
    );
  }
});
