// The demonstration's layout form in a real browser, for what the HTML layout manager and the video player put on
// the page: a region laid out by its own HTML text, and the player's creation script, which the stand-in support
// script turns into an OBJECT naming the scene file written into the cache folder. Every test fails on a page error
// or a console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { withDemoForm } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A fresh context on the layout form, reached from the main form by its button; the page's start-up code has run.
function withLayoutPage(body) {
  return withDemoForm(browser, async (page) => {
    await Promise.all([page.waitForNavigation(), page.locator('#LAYOUTBUTTON').click()]);
    await page.locator('#MASTER h1').waitFor();
    await page.waitForFunction(() => typeof TABCONTROL_TABS == 'object' && TABCONTROL_TABS != null && !GSubmitting);
  }, body);
}

describe('a region laid out by the HTML layout manager', () => {
  test('the region shows its own HTML with the control in place, inside the form the template provides', kGuard,
    async () => {
      await withLayoutPage(async (page) => {
        const region = page.locator('#PLAYERREGION');
        await region.locator('p.player-note').waitFor();
        assert.equal(await region.locator('#VIDEO').count(), 1, 'the video is placed in the region');
        assert.equal(await page.locator('form#PLAYERREGION, #PLAYERREGION form').count(), 0,
          'the page template provides the form, the region adds none');
      });
    });
});

describe('the video player', () => {
  test('its creation script builds the player element for the scene file, which the server serves', kGuard,
    async () => {
      await withLayoutPage(async (page, context) => {
        const player = page.locator('#VIDEO object[type="application/x-silverlight"]');
        await player.waitFor({ state: 'attached' });
        assert.equal(await player.getAttribute('data-id'), 'VIDEO');
        assert.equal(await player.getAttribute('data-width'), '320');
        assert.equal(await player.getAttribute('data-height'), '180');
        assert.match(await player.innerText(), /plug-in that this browser does not run/);
        const source = await player.getAttribute('data-source');
        assert.match(source, /SVIDEO[^/]*\.xaml$/);
        const scene = await context.request.get(new URL(source, page.url()).href);
        assert.equal(scene.status(), 200);
        const text = await scene.text();
        assert.match(text, /<MediaElement x:Name="VIDEOmedia" Source="[^"]*media\/intro\.wmv"/);
        assert.match(text, /MouseLeftButtonDown="media_begin"/);
        assert.equal(await page.evaluate(() => typeof media_begin), 'function', 'the buttons\' script is on the page');
      });
    });
});
