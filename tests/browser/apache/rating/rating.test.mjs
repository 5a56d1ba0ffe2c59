// A second application as an Apache httpd module, alone in its server (tests/apache/run serves
// tests/apache/RatingModule.cpp at "/rating"), in headless Chromium: the star rating of examples/contacts sends the
// star clicked as its event's parameter "value" in the callback's address, by GET, and by POST once a field of the
// page changed; the handler gets it once either way, and never a framework field ("KV_...") named in that address.
// Fails on any page or console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kTestTimeoutMs, launchChromium, withPageAt } from '../../lib/chromium.mjs';
import { settled } from '../../lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Runs body (page) on the rating page of a fresh context.
function withRatingPage(body) {
  return withPageAt(browser, baseURL(), async (page) => {
    await page.locator('#RATINGLABEL', { hasText: 'Not rated' }).waitFor();
    await settled(page);
    await body(page);
  });
}

// Sends the callback by click (or by the page's own sender, for an address of the test's making), changing the note
// first when note is given; waits for the reply and answers the method it was sent by.
async function callBack(page, { note, click, send }) {
  if (note !== undefined) {
    // The note is left as a user leaves it, so that its change event marks it changed before the callback goes: a
    // fill presses no key the page hooks, and a sender of the test's own does not take the focus from it.
    await page.locator('#NOTEEDIT').fill(note);
    await page.locator('#NOTEEDIT').blur();
  }
  const replied = page.waitForResponse((response) => response.url().includes('/callback'));
  if (click) await click();
  else await page.evaluate(send);
  const reply = await replied;
  assert.equal(reply.status(), 200);
  await page.waitForFunction(() => !window.eventProcessing);
  return reply.request().method();
}

const labelText = (page) => page.locator('#RATINGLABEL').innerText();

describe('a second application under Apache httpd', () => {
  test('a star rates with its value once, by callbacks sent as GET and as POST', kGuard, () =>
    withRatingPage(async (page) => {
      const star = (n) => () => page.locator(`#RATING span[data-value="${n}"]`).click();
      const cases = [
        { note: undefined, click: star(4), method: 'GET', shown: 'Rated 4 of 5; value 4; KV_Probe []' },
        { note: 'typed', click: star(2), method: 'POST', shown: 'Rated 2 of 5; value 2; KV_Probe []' },
        { note: 'typed again', click: star(5), method: 'POST', shown: 'Rated 5 of 5; value 5; KV_Probe []' },
        // A framework field named in the address of a posted callback is no parameter of the event.
        {
          note: 'and again',
          send: () => executeAjaxEvent('&value=3&KV_Probe=forged', 'RATING', 'RATING.DoOnAsyncClick', true),
          method: 'POST',
          shown: 'Rated 3 of 5; value 3; KV_Probe []',
        },
      ];
      for (const c of cases) {
        assert.equal(await callBack(page, c), c.method, c.shown);
        assert.equal(await labelText(page), c.shown);
      }
    }));
});
