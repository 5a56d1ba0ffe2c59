// Client objects on fixture pages: alignment and anchors after the window is resized, the size report that waits
// for the window to keep its size, the server's answer that moves controls from the report frame, visibility and
// release.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { pauseClock, takeProblems, waitInPage, withFixture } from './lib/fixture.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kResize = '/$/RESIZE';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// The form of layout.html as the server laid it out.
const kForm = { width: 770, height: 570 };

// Where every control of layout.html belongs when the page body is aligned to WIDTH x HEIGHT.
function expectedLayout(width, height) {
  const clientWidth = width - 180;
  const clientHeight = height - 70;
  return {
    HIDDENTOP1: [0, 0, 770, 25],
    TOP1: [0, 0, width, 40],
    BOTTOM1: [0, height - 30, width, 30],
    LEFT1: [0, 40, 100, clientHeight],
    RIGHT1: [width - 80, 40, 80, clientHeight],
    CLIENT1: [100, 40, clientWidth, clientHeight],
    BOTHLR1: [10, 10, 200 + clientWidth - 590, 20],
    RONLY1: [500 + clientWidth - 590, 40, 60, 20],
    CENTRE1: [((250 + 45) * clientWidth) / 590 - 45, ((100 + 25) * clientHeight) / 500 - 25, 90, 50],
    BOTTOMONLY1: [20, 450 + clientHeight - 500, 50, 30],
    BODYLR1: [120, 300, 300 + width - kForm.width, 20],
  };
}

const readLayout = (page) =>
  page.evaluate((ids) => {
    const boxes = {};
    for (const id of ids) {
      const element = document.getElementById(id);
      boxes[id] = [element.offsetLeft, element.offsetTop, element.offsetWidth, element.offsetHeight];
    }
    return boxes;
  }, Object.keys(expectedLayout(0, 0)));

const waitForBody = (page, width, height) =>
  waitInPage(page, ([w, h]) => KVCLForm.Rect.Width === w && KVCLForm.Rect.Height === h, [width, height],
    `the page body to align to ${width} x ${height}`);

function assertLayout(actual, expected, label) {
  for (const [id, box] of Object.entries(expected)) {
    box.forEach((value, i) => {
      // Centred controls land on fractions of a pixel.
      assert.ok(Math.abs(actual[id][i] - value) <= 1, `${label}: ${id} is at ${actual[id]}, expected ${box}`);
    });
  }
}

// A size report's answer as the server writes it: script that moves the controls, then lets the page submit again.
function resizeAnswer(positions) {
  const moves = positions
    .map(
      ([name, rect]) =>
        `\r\nvar lRect = new parent.Rect(${rect.join(', ')});\r\nKVTop().${name}KVCL.SetRect(lRect);` +
        `\r\nKVTop().${name}KVCL.Rect = KVTop().CopyRect(lRect);\r\n`,
    )
    .join('');
  return {
    contentType: 'text/html',
    body:
      `<html><head><script>${moves}\r\nfunction KVTop(){ \r\n  if ((parent != self) && (parent != null) ) {\r\n` +
      '    try {\r\n      return parent.KVTop();\r\n    } catch (e) {\r\n      return window;\r\n    }\r\n' +
      '  } else {\r\n    return window;\r\n  }\r\n}\r\nKVTop().GSubmitting=false;\r\n</script></head></html>',
  };
}

describe('alignment and anchors', () => {
  test('aligned panels fill the window and anchored controls follow it as it grows and shrinks', kGuard, () =>
    withFixture(browser, 'layout.html', { viewport: { width: 800, height: 600 } }, async ({ page, server }) => {
      server.respond(kResize, () => resizeAnswer([]));
      // The body takes the window less 2 pixels in width and 1 in height while nothing overflows. A window narrower
      // than the 770 pixels of the invisible panel scrolls: the body takes the scroll width and the window's height,
      // less 17 pixels of width for the vertical scroll bar.
      const windows = [
        { viewport: [800, 600], body: [798, 599] },
        { viewport: [1000, 700], body: [998, 699] },
        { viewport: [640, 500], body: [753, 500] },
      ];
      for (const { viewport, body } of windows) {
        await page.setViewportSize({ width: viewport[0], height: viewport[1] });
        await waitForBody(page, ...body);
        assertLayout(await readLayout(page), expectedLayout(...body), `window ${viewport.join(' x ')}`);
      }
      const visible = await page.evaluate(() => [HIDDENTOP1KVCL.Visible, TOP1KVCL.Visible]);
      assert.deepEqual(visible, [false, true], 'the invisible panel takes no room');
    }),
  );
});

describe('size report', () => {
  const kStart = new Date('2030-01-01T00:00:00Z').getTime();

  test('the new size is reported once the window keeps it for the time-out; the answer moves controls', kGuard, () =>
    withFixture(browser, 'layout.html', { clock: kStart }, async ({ page, server }) => {
      await pauseClock(page, 1_000);
      // The window differs from the form the server laid out, so the page reports its size soon after loading.
      await page.clock.runFor(1_000);
      const first = await server.next(kResize);
      assert.equal(first.query.get('KV_TrackID_'), '5');
      assert.deepEqual([first.query.get('KV_width'), first.query.get('KV_height')], ['798', '599']);
      assert.equal(await page.evaluate(() => GSubmitting), true, 'no submit while the report is under way');
      await first.answer(resizeAnswer([]));
      await waitInPage(page, () => !GSubmitting);

      // Two resizes within the time-out: one report, of the last size.
      await page.setViewportSize({ width: 1000, height: 700 });
      await waitForBody(page, 998, 699);
      await page.clock.runFor(600);
      await page.setViewportSize({ width: 900, height: 650 });
      await waitForBody(page, 898, 649);
      await page.clock.runFor(999);
      assert.equal(server.sent(kResize).length, 1);
      await page.clock.runFor(1);
      const report = await server.next(kResize);
      assert.deepEqual([report.query.get('KV_width'), report.query.get('KV_height')], ['898', '649']);
      const fields = await page.evaluate(() => [
        document.forms.SubmitForm.elements.KV_width.value,
        document.forms.SubmitForm.elements.KV_height.value,
      ]);
      assert.deepEqual(fields, ['898', '649'], 'the page form carries the size to the next submit');

      // The server's answer moves a control through the page's own geometry functions.
      await report.answer(resizeAnswer([['TOP1', [0, 0, 898, 55]]]));
      await waitInPage(page, () => !GSubmitting);
      const top = await page.evaluate(() => [TOP1.offsetHeight, TOP1KVCL.Rect.Height]);
      assert.deepEqual(top, [55, 55]);
      await page.clock.runFor(5_000);
      assert.equal(server.sent(kResize).length, 2, 'nothing more is reported while the size stays');
    }),
  );

  test('a report that fails frees the page for submits again', kGuard, () =>
    withFixture(browser, 'layout.html', { clock: kStart }, async ({ page, server, problems }) => {
      server.respond(kResize, () => ({ status: 500, body: 'server error', contentType: 'text/html' }));
      await pauseClock(page, 1_000);
      await page.clock.runFor(1_000);
      await server.next(kResize);
      await waitInPage(page, () => !GSubmitting, undefined, 'the failed report to release the page');
      assert.equal(await takeProblems(problems, /status of 500/), 1);
    }),
  );

  test('a report that never gets an answer frees the page after the request time-out', kGuard, () =>
    withFixture(browser, 'layout.html', { clock: kStart }, async ({ page, server }) => {
      await pauseClock(page, 1_000);
      await page.clock.runFor(1_000);
      await server.next(kResize);
      assert.equal(await page.evaluate(() => GSubmitting), true);
      await page.clock.runFor(await page.evaluate(() => GAjaxTimeout));
      assert.equal(await page.evaluate(() => GSubmitting), false);
    }),
  );
});

describe('client objects', () => {
  test('visibility follows the owners, except on tab pages; release clears the globals', kGuard, () =>
    withFixture(browser, 'layout.html', {}, async ({ page }) => {
      const shown = await page.evaluate(() => {
        const states = () =>
          ['CLIENT1', 'BOTHLR1', 'RONLY1'].map((id) => document.getElementById(id).style.visibility).join();
        const seen = [];
        CLIENT1KVCL.KVHide();
        seen.push(states());
        RONLY1.className = 'tab-page';
        CLIENT1KVCL.KVShow();
        seen.push(states());
        seen.push([CreateKVCLObject(KVCLForm, 'NOSUCH', 'NOSUCHKVCL'), IsVisible(BOTHLR1KVCL)].join());
        ReleaseKVCL();
        seen.push([KVCLForm, CLIENT1KVCL, BOTHLR1KVCL, BODYLR1KVCL].join());
        return seen;
      });
      assert.deepEqual(shown, ['hidden,hidden,hidden', 'visible,visible,hidden', ',true', ',,,']);
    }),
  );
});
