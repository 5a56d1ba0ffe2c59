// The contacts example (examples/contacts) in a real browser: a data form declared wholly in its form file (the
// connection, the query, the data source, the grid, the navigator and the bound edits), and the star rating of
// docs/ARCHITECTURE.md, a control of its own that sends its own asynchronous event with the value of the star
// clicked. Fails on any page or console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium, withPageAt } from './lib/chromium.mjs';
import { settled, submitBy } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

function contactsURL() {
  const url = process.env.KORVELLA_CONTACTS_URL;
  if (!url) throw new Error('KORVELLA_CONTACTS_URL is not set: start the tests through tests/browser/run');
  return url;
}

// The navigator's button whose picture is named AName.
const navigatorButton = (page, name) => page.locator(`button:has(img[alt="${name}"])`);

// The names of the navigator's buttons that submit (the page offers them).
const offeredButtons = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#NAVIGATOR button')].filter((b) => b.getAttribute('onclick')).map((b) => b.title),
  );

// The full stars the rating shows.
const fullStars = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#RATING span[data-value]')].filter((s) => s.textContent === '\u2605').length);

// The cells of the grid's row of the contact AName.
const gridRow = (page, name) =>
  page.evaluate((text) => {
    const row = [...document.querySelectorAll('#TBLGRID tr')].find((r) => r.textContent.includes(text));
    return row ? [...row.cells].map((cell) => cell.textContent.trim()) : [];
  }, name);

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Runs body (page) on the contacts page of a fresh context, showing the first contact.
function withContacts(body) {
  return withPageAt(browser, contactsURL(), async (page) => {
    await page.locator('#NAMEEDIT', { hasText: 'Ada Lovelace' }).waitFor();
    await settled(page);
    await body(page);
  });
}

describe('contacts example', () => {
  test('the form file\'s own query is shown, moved through and edited with the navigator', kGuard, async () => {
    const name = `Alan Mathison Turing ${Date.now()}`;
    await withContacts(async (page) => {
      await page.locator('#TBLGRID', { hasText: 'Grace Hopper' }).waitFor();
      await submitBy(page, navigatorButton(page, 'Next'));
      await page.locator('#NAMEEDIT', { hasText: 'Alan Turing' }).waitFor();
      await submitBy(page, navigatorButton(page, 'Edit'));
      await page.locator('input#NAMEEDIT').fill(name);
      await submitBy(page, navigatorButton(page, 'Post'));
      await page.locator('#NAMEEDIT', { hasText: name }).waitFor();
    });
    await withContacts(async (page) => {
      await page.locator('#TBLGRID', { hasText: name }).waitFor();
    });
  });

  test('a star clicked rates the contact through the control\'s own event, without a new page', kGuard, async () => {
    await withContacts(async (page) => {
      await submitBy(page, navigatorButton(page, 'Last'));
      await page.locator('#NAMEEDIT', { hasText: 'Grace Hopper' }).waitFor();
      assert.equal(await fullStars(page), 0);
      await page.evaluate(() => {
        window.gSamePage = true;
      });
      await page.locator('#RATING span[data-value="4"]').click();
      await page.locator('#RATINGLABEL', { hasText: 'Grace Hopper: 4 of 5' }).waitFor();
      await page.waitForFunction(() => [...document.querySelectorAll('#RATING span[data-value]')].filter((s) => s.textContent === '\u2605').length === 4);
      await page.waitForFunction(() => [...document.querySelectorAll('#TBLGRID tr')].some((r) => r.textContent.includes('Grace Hopper') && r.cells[r.cells.length - 1].textContent.trim() === '4'));
      assert.equal(await page.evaluate(() => window.gSamePage), true, 'the page stayed');
    });
    await withContacts(async (page) => {
      assert.equal((await gridRow(page, 'Grace Hopper')).at(-1), '4', 'the rating was written into the record');
      await submitBy(page, navigatorButton(page, 'Last'));
      await page.locator('#NAMEEDIT', { hasText: 'Grace Hopper' }).waitFor();
      assert.equal(await fullStars(page), 4);
    });
  });

  // The rating's handler posts the record in its callback: the edits the page offered for typing turn into labels
  // in place, and the navigator's buttons follow the record (Edit again, no Post), so what is typed after Edit is
  // what Post saves.
  test('a star clicked while the contact is edited posts it: the edits become labels, the navigator offers Edit', kGuard, async () => {
    const email = `ada.${Date.now()}@example.org`;
    await withContacts(async (page) => {
      await submitBy(page, navigatorButton(page, 'Edit'));
      await page.locator('input#NAMEEDIT').waitFor();
      assert.deepEqual(await offeredButtons(page), ['Next', 'Last', 'Post', 'Cancel']);
      await page.evaluate(() => {
        window.gSamePage = true;
      });
      await page.locator('#RATING span[data-value="2"]').click();
      await page.locator('#RATINGLABEL', { hasText: 'Ada Lovelace: 2 of 5' }).waitFor();
      await page.locator('span#NAMEEDIT', { hasText: 'Ada Lovelace' }).waitFor();
      await page.locator('span#EMAILEDIT', { hasText: 'ada@example.org' }).waitFor();
      assert.equal(await page.locator('input#NAMEEDIT, input#EMAILEDIT').count(), 0, 'no input is left to type into');
      await page.waitForFunction(() => !document.querySelector('#NAVIGATOR button[title="Post"]').getAttribute('onclick'));
      assert.deepEqual(await offeredButtons(page), ['Next', 'Last', 'Edit', 'Insert', 'Delete', 'Refresh']);
      assert.equal(await page.evaluate(() => window.gSamePage && NAMEEDITKVCL === document.getElementById('NAMEEDIT')), true,
        'the page stayed, and the client object is the label');
      await submitBy(page, navigatorButton(page, 'Edit'));
      await page.locator('input#EMAILEDIT').fill(email);
      await submitBy(page, navigatorButton(page, 'Post'));
      await page.locator('#EMAILEDIT', { hasText: email }).waitFor();
    });
    await withContacts(async (page) => {
      assert.deepEqual((await gridRow(page, 'Ada Lovelace')).slice(1), ['Ada Lovelace', email, '2']);
    });
  });
});
