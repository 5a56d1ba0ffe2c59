// The demonstration's layout form in a real browser: a form laid out by an HTML template inside a master template,
// a region whose splitter grip is dragged, and a tab control switched by click, by submit and asynchronously. Every
// test fails on a page error or a console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Waits until the layout form's page is there and its start-up code has run.
async function waitForLayoutPage(page) {
  await page.locator('#MASTER h1').waitFor();
  await page.waitForFunction(() => typeof TABCONTROL_TABS == 'object' && TABCONTROL_TABS != null && !GSubmitting);
}

// A fresh context on the layout form, reached from the main form by its button.
async function withLayoutPage(body) {
  const context = await browser.newContext();
  try {
    const errors = [];
    const { page } = await openMainPage(context);
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    await Promise.all([page.waitForNavigation(), page.locator('#LAYOUTBUTTON').click()]);
    await waitForLayoutPage(page);
    await body(page);
    assert.deepEqual(errors, [], 'no page error and no console error');
  } finally {
    await context.close();
  }
}

// Submits the page by the Save button and waits for the new page.
async function save(page) {
  const posted = page.waitForRequest((request) => request.method() === 'POST' && request.resourceType() === 'document');
  await Promise.all([page.waitForNavigation(), page.locator('#SAVEBUTTON').click()]);
  await waitForLayoutPage(page);
  return new URLSearchParams((await posted).postData() ?? '');
}

describe('a form laid out by an HTML template', () => {
  test('the template and its master make the page, and the page submits', kGuard, async () => {
    await withLayoutPage(async (page) => {
      assert.equal(await page.title(), 'Layout');
      assert.equal(await page.locator('#MASTER h1').innerText(), 'Korvella layout demo');
      await page.locator('#NOTEEDIT').fill('milk & <b>honey</b>');
      const posted = await save(page);
      assert.equal(posted.get('NOTEEDIT'), 'milk & <b>honey</b>');
      assert.match(await page.locator('#NOTELABEL').innerText(), /^Saved: milk & <b>honey<\/b> \(side \d+ px/);
    });
  });
});

describe('a region with a splitter', () => {
  test('stays inside the box the template gives it, and the controls below do not overlap it', kGuard, async () => {
    await withLayoutPage(async (page) => {
      const box = async (id) => page.locator(`#${id}`).boundingBox();
      const region = await box('SIDEREGION');
      // The box the region is placed in: the window's height is no measure of it.
      const holder = await page.locator('#SIDEREGION').evaluate((element) => {
        const { y, height } = element.parentElement.getBoundingClientRect();
        return { y, height };
      });
      assert.equal(holder.height, 130, 'the box of the template');
      assert.ok(region.y >= holder.y && region.y + region.height <= holder.y + holder.height,
        `the region (${region.y}, ${region.height} tall) lies inside its box (${holder.y}, ${holder.height} tall)`);
      for (const id of ['TABS', 'PLAYERREGION']) {
        const below = await box(id);
        assert.ok(below.y >= region.y + region.height, `${id} at ${below.y} is below the region`);
      }
    });
  });

  test('dragging the grip resizes the region and the next submit posts its size', kGuard, async () => {
    await withLayoutPage(async (page) => {
      const region = page.locator('#SIDEREGION');
      const before = await region.boundingBox();
      const grip = await page.locator('#SIDEREGION_grip').boundingBox();
      await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
      await page.mouse.down();
      await page.mouse.move(grip.x + grip.width / 2 + 60, grip.y + grip.height / 2, { steps: 5 });
      await page.mouse.up();
      const after = await region.boundingBox();
      assert.ok(after.width > before.width + 30, `the region grew: ${before.width} -> ${after.width}`);
      const value = await page.locator('#SIDEREGION_data').inputValue();
      assert.match(value, /^\d+,\d+$/);
      const posted = await save(page);
      const width = Number(posted.get('SIDEREGION_data').split(',')[1]);
      assert.ok(width > before.width, `posted width ${width}`);
      assert.match(await page.locator('#NOTELABEL').innerText(), new RegExp(`side ${width} px`));
    });
  });
});

describe('a tab control', () => {
  test('a click shows the page, the change reaches the server asynchronously, and a submit keeps it', kGuard,
    async () => {
      await withLayoutPage(async (page) => {
        assert.equal(await page.locator('#FIRSTPAGE').isVisible(), true);
        assert.equal(await page.locator('#SECONDPAGE').isVisible(), false);
        const replied = page.waitForResponse((response) => response.url().includes('/callback'));
        await page.locator('#PAGETITLE_SECONDPAGE').click();
        await replied;
        await page.locator('#TABLABEL', { hasText: 'Page 1 shown' }).waitFor();
        assert.equal(await page.locator('#SECONDPAGE').isVisible(), true);
        assert.equal(await page.locator('#FIRSTPAGE').isVisible(), false);
        const posted = await save(page);
        assert.equal(posted.get('TABS_input'), '1');
        assert.equal(await page.locator('#SECONDPAGE').isVisible(), true, 'the page is still shown after the submit');
        assert.match(await page.locator('#NOTELABEL').innerText(), /page 1\)/);
      });
    });
});
