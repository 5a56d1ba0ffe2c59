// The structured controls in a real browser, on the demonstration's planner: a grid cell and a calendar day that
// raise their events on the server, the tree opened and closed in the browser and on the server, the menu opened
// and a leaf command run, and the calendar refreshed by an asynchronous click; an edit and a button shown in grid
// cells that post to the server, and the menu's pictures loaded from the session's cache. Every test fails on a page
// error or a console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { settled, submitBy, withDemoForm } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A fresh context on the planner; fails the test on any page or console error.
function withPlanner(body) {
  return withDemoForm(browser, async (page) => {
    await page.locator('#PLANNERBUTTON').click();
    await page.locator('#CHOSENLABEL', { hasText: 'No task chosen' }).waitFor();
    await settled(page);
  }, body);
}

describe('structured controls', () => {
  test('a grid cell and a calendar day raise their events', kGuard, async () => {
    await withPlanner(async (page) => {
      await submitBy(page, page.locator('#TBLTASKGRID a', { hasText: 'Book the room' }));
      await page.locator('#CHOSENLABEL', { hasText: 'Chosen: Book the room' }).waitFor();
      // A day other than today, which is selected already (a click on the selected day changes nothing).
      const day = new Date().getDate() == 20 ? 21 : 20;
      await submitBy(page, page.locator('#TBLDUECALENDAR a', { hasText: new RegExp(`^${day}$`) }));
      await page.locator('#STATUSLABEL', { hasText: new RegExp(`Book the room is due \\d{4}-\\d{2}-${day}`) }).waitFor();
      const due = await page.locator('#TBLTASKGRID tr').nth(2).innerText();
      assert.match(due, new RegExp(`Book the room\\s+\\d{4}-\\d{2}-${day}`));
    });
  });

  test('the tree opens and closes in the browser, then on the server', kGuard, async () => {
    await withPlanner(async (page) => {
      const due = page.locator('#due0');
      assert.equal(await due.isVisible(), false);
      await page.locator('#plusImg_task0').click();
      await due.waitFor({ state: 'visible' });
      assert.match(await page.locator('#TASKTREEstatus').inputValue(), /%2Ctask0%2C|,task0,/);
      await page.locator('#minusImg_task0').click();
      await due.waitFor({ state: 'hidden' });

      await page.locator('#PLANNERMENU_submenu2').click();
      await page.locator('#PLANNERMENU_submenu6').hover();
      await page.locator('#PLANNERMENU_submenu8').waitFor({ state: 'visible' });
      await submitBy(page, page.locator('#PLANNERMENU_submenu8'));
      await page.locator('#STATUSLABEL', { hasText: 'The tree opens on the server' }).waitFor();
      assert.equal(await page.locator('#due0').count(), 0, 'a collapsed branch is not sent');
      await submitBy(page, page.locator('#task0 a[href*="opntask0"]'));
      await page.locator('#due0').waitFor({ state: 'visible' });
      await submitBy(page, page.locator('#task0 a[href*="clstask0"]'));
      assert.equal(await page.locator('#due0').count(), 0);
    });
  });

  test('the menu opens and runs a leaf command; a disabled one stays put', kGuard, async () => {
    await withPlanner(async (page) => {
      const submenu = page.locator('#PLANNERMENU_submenu1_table');
      assert.equal(await submenu.isVisible(), false);
      await page.locator('#PLANNERMENU_submenu1').click();
      await submenu.waitFor({ state: 'visible' });
      assert.equal(await page.locator('#PLANNERMENU_submenu4').getAttribute('class'), 'MenuSubDisabledItem');
      await submitBy(page, page.locator('#PLANNERMENU_submenu3'));
      await page.locator('#STATUSLABEL', { hasText: 'Added a task' }).waitFor();
      await page.locator('#TBLTASKGRID a', { hasText: 'Task 1' }).waitFor();
    });
  });

  test('the calendar moves a month through an asynchronous click', kGuard, async () => {
    await withPlanner(async (page) => {
      const title = await page.locator('#TBLDUECALENDAR td[align="center"]').first().innerText();
      const replied = page.waitForResponse((response) => response.url().includes('/callback'));
      await page.locator('#NEXTMONTHBUTTON').click();
      await replied;
      await page.waitForFunction((before) => {
        const cell = document.querySelector('#TBLDUECALENDAR td[align="center"]');
        return cell && cell.innerText != before;
      }, title);
      const shown = await page.locator('#TBLDUECALENDAR td[align="center"]').first().innerText();
      await page.locator('#STATUSLABEL', { hasText: `Showing ${shown}` }).waitFor();
      assert.equal(await page.locator('#TBLDUECALENDAR').count(), 1, 'the update replaced the table, not nested one');
      await submitBy(page, page.locator('#TBLDUECALENDAR a', { hasText: /^1$/ }));
      await page.locator('#DUECALENDAR').waitFor();
    });
  });

  test('an edit and a button in grid cells render once there and post to the server', kGuard, async () => {
    await withPlanner(async (page) => {
      assert.equal(await page.locator('#NEWTASKEDIT').count(), 1);
      assert.equal(await page.locator('#TBLTASKGRID td #NEWTASKEDIT').count(), 1, 'the edit lies in its cell');
      assert.equal(await page.locator('#TBLTASKGRID td #ADDTASKBUTTON').count(), 1, 'the button lies in its cell');
      await page.locator('#NEWTASKEDIT').fill('Buy <milk> & tea');
      await submitBy(page, page.locator('#ADDTASKBUTTON'));
      await page.locator('#STATUSLABEL', { hasText: 'Added a task' }).waitFor();
      await page.locator('#TBLTASKGRID a', { hasText: 'Buy <milk> & tea' }).waitFor();
      assert.equal(await page.locator('#NEWTASKEDIT').inputValue(), '', 'the edit was emptied on the server');
      assert.equal(await page.locator('#TBLTASKGRID td #NEWTASKEDIT').count(), 1, 'still in the last row');
    });
  });

  test('the menu shows its commands\' pictures from the session\'s cache', kGuard, async () => {
    await withPlanner(async (page) => {
      await page.locator('#PLANNERMENU_submenu1').click();
      await page.locator('#PLANNERMENU_submenu1_table').waitFor({ state: 'visible' });
      for (const id of ['#PLANNERMENU_submenu3', '#PLANNERMENU_submenu4']) {
        const icon = page.locator(`${id} img`).first();
        await icon.waitFor({ state: 'visible' });
        await page.waitForFunction((selector) => {
          const image = document.querySelector(selector);
          return image && image.complete && image.naturalWidth == 16 && image.naturalHeight == 16;
        }, `${id} img`);
      }
    });
  });
});
