// The three per-browser scripts, each loaded into the same fixture page in Chromium: event dispatch to hooked
// handlers, element look-up by name, image clicks and the resize passes. Chromium runs the Explorer and Opera scripts
// as they are (it still has window.event, srcElement, document.all and offsetX); the Explorer and Opera branches of
// the common scripts are run by setting the browser flags those browsers would have.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { callbackReply, pauseClock, waitInPage, withFixture } from './lib/fixture.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kKinds = ['gecko', 'explorer', 'opera'];

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const open = (kind, name, options, body) => withFixture(browser, name, { ...options, browser: kind }, body);

// Hooks two handlers on the click of CLICKME1 (which has its own inline handler) and clicks it; answers what ran,
// whether the handlers saw the event, ValidClick and the dispatch result.
function clickWithHandlers(page, { inline, first }) {
  return page.evaluate(
    ([inline, first]) => {
      GInlineResult = inline;
      const seen = [];
      CLICKME1KVCL.HookEvent('click', function (event) {
        GClicks.push('first');
        seen.push(event ? event.type : 'none');
        return first;
      });
      CLICKME1KVCL.HookEvent('click', () => {
        GClicks.push('second');
        return true;
      });
      const event = new MouseEvent('click', { bubbles: true, cancelable: true });
      const passed = CLICKME1.dispatchEvent(event);
      return { ran: GClicks, seen, validClick: ValidClick, passed };
    },
    [inline, first],
  );
}

for (const kind of kKinds) {
  describe(`${kind} script`, () => {
    test("hooked handlers run after the element's own one, with the event where the browser passes it", kGuard, () =>
      open(kind, 'controls.html', {}, async ({ page }) => {
        const passing = await clickWithHandlers(page, { inline: true, first: true });
        assert.deepEqual(passing.ran, ['inline', 'first', 'second']);
        assert.deepEqual(passing.seen, [kind === 'explorer' ? 'none' : 'click'], 'Explorer handlers read window.event');
        assert.equal(passing.validClick, true);
        assert.equal(passing.passed, true);
      }),
    );

    test('a handler answering false stops the handlers after it and refuses the click', kGuard, () =>
      open(kind, 'controls.html', {}, async ({ page }) => {
        const stopped = await clickWithHandlers(page, { inline: true, first: false });
        assert.deepEqual(stopped.ran, ['inline', 'first']);
        assert.equal(stopped.validClick, false);
        assert.equal(stopped.passed, false, 'the browser is told to refuse the click');

        const byInline = await page.evaluate(() => {
          GClicks.length = 0;
          GInlineResult = false;
          CLICKME1.click();
          return [GClicks.join(), ValidClick];
        });
        assert.deepEqual(byInline, ['inline', false]);
      }),
    );

    test("a click inside a hooked element runs the element's handlers once", kGuard, () =>
      open(kind, 'controls.html', {}, async ({ page }) => {
        const runs = await page.evaluate(() => {
          const inner = document.createElement('b');
          inner.id = 'INNER1';
          inner.textContent = 'inner';
          CLICKME1.appendChild(inner);
          const innerObject = CreateKVCLObject(CLICKME1KVCL, 'INNER1', 'INNER1KVCL');
          innerObject.HookEvent('focus', () => true);
          CLICKME1KVCL.HookEvent('click', () => GClicks.push('outer'));
          inner.click();
          return GClicks.join();
        });
        assert.equal(runs, 'inline,outer');
      }),
    );

    test('elements sharing a name are found by name, others by id', kGuard, () =>
      open(kind, 'controls.html', {}, async ({ page }) => {
        const found = await page.evaluate(() => {
          const name = (element) => element.id || `name ${element.name}`;
          const describe = (found) => (found == null ? null : Array.isArray(found) ? found.map(name) : name(found));
          return {
            group: describe(FindElem('RADIOGROUP1_INPUT')),
            single: describe(FindElem('EDIT1')),
            byId: describe(FindElem('LABEL1')),
            pageFormOnly: describe(FindElem('KV_Action')),
            none: describe(FindElem('NOTHING')),
            pageForm: getSubmitForm() === document.forms.SubmitForm,
          };
        });
        const group = {
          gecko: ['RADIOGROUP1_INPUT_1', 'RADIOGROUP1_INPUT_0'],
          explorer: ['RADIOGROUP1_INPUT_0', 'RADIOGROUP1_INPUT_1'],
          opera: 'RADIOGROUP1_INPUT_0',
        }[kind];
        assert.deepEqual(found, {
          group,
          single: 'EDIT1',
          byId: 'LABEL1',
          // Opera's fallback, the document's collection of all elements, also holds the page form's fields.
          pageFormOnly: kind === 'opera' ? 'name KV_Action' : null,
          none: null,
          pageForm: true,
        });
      }),
    );

    test('an image click submits the image with the click position', kGuard, () =>
      open(kind, 'controls.html', {}, async ({ page, server }) => {
        server.respond('/$/', () => ({ status: 204 }));
        await page.evaluate((kind) => {
          const image = IMG1;
          const link = document.createElement('a');
          link.href = '#';
          link.style.position = 'absolute';
          link.style.left = '400px';
          link.style.top = '110px';
          link.appendChild(image);
          image.style.position = 'static';
          image.style.width = '40px';
          image.style.height = '30px';
          document.body.appendChild(link);
          if (kind === 'gecko') ImageSetEvent(link, 'IMG1', false, '');
          else image.onclick = (event) => ImageClick('IMG1', event, false, '');
        }, kind);
        const box = await page.locator('#IMG1').boundingBox();
        await page.mouse.click(box.x + 12, box.y + 8);
        const submit = await server.next('/$/');
        assert.equal(submit.form.get('KV_Action'), 'IMG1');
        assert.equal(submit.form.get('KV_ActionParam'), '12,8');
      }),
    );
  });
}

// Records the rectangles the page body is aligned to, and counts the window's resize events.
const recordPasses = (page) =>
  page.evaluate(() => {
    window.gPasses = [];
    window.gResizes = 0;
    window.addEventListener('resize', () => ++window.gResizes);
    const align = KVCLForm.UpdateRects;
    KVCLForm.UpdateRects = function (rect) {
      window.gPasses.push([rect.Width, rect.Height]);
      return align.call(this, rect);
    };
  });

// Resizes the window and waits until the page has had the resize event.
async function resizeWindow(page, width, height) {
  const before = await page.evaluate(() => window.gResizes);
  await page.setViewportSize({ width, height });
  await waitInPage(page, (count) => window.gResizes > count, before, 'the resize event');
}

describe('resize passes', () => {
  test('Explorer re-aligns once, 50 ms after the last of several quick resizes', kGuard, () =>
    open('explorer', 'layout.html', { clock: 1_000_000 }, async ({ page }) => {
      await pauseClock(page, 10_000);
      await page.clock.runFor(100);
      await recordPasses(page);
      for (const width of [900, 950, 1000]) {
        await resizeWindow(page, width, 700);
        await page.clock.runFor(20);
      }
      assert.deepEqual(await page.evaluate(() => window.gPasses), []);
      await page.clock.runFor(30);
      // The page reports sizes to the server, so the second pass is left to the server's answer.
      await page.clock.runFor(50);
      assert.deepEqual(await page.evaluate(() => window.gPasses), [[1000, 700]]);
    }),
  );

  test('without size reports Explorer aligns a second time to the scrolled size', kGuard, () =>
    open('explorer', 'layout.html', { clock: 1_000_000 }, async ({ page }) => {
      await pauseClock(page, 10_000);
      await page.clock.runFor(100);
      await page.evaluate(() => document.getElementById('onresize').remove());
      await recordPasses(page);
      await resizeWindow(page, 700, 500);
      await page.clock.runFor(50);
      assert.deepEqual(await page.evaluate(() => window.gPasses), [[700, 500]]);
      await page.clock.runFor(20);
      // The invisible 770-pixel panel makes the page scroll sideways.
      assert.deepEqual(await page.evaluate(() => window.gPasses), [[700, 500], [770, 500]]);
    }),
  );
});

describe('Explorer and Opera branches of the common scripts', () => {
  test('Explorer events report their offset position, button and key code', kGuard, () =>
    open('explorer', 'controls.html', {}, async ({ page }) => {
      const parameters = await page.evaluate(() => {
        ie4 = true;
        const fake = (type, extra) => ({ type, offsetX: 3, offsetY: 4, layerX: 30, layerY: 40, ...extra });
        return [
          constructEventURL(fake('mousedown', { button: 2, which: 3, ctrlKey: true, altKey: true })),
          constructEventURL(fake('keyup', { keyCode: 13, which: 0, metaKey: true, shiftKey: true })),
          constructEventURL(fake('mouseover', {})),
          constructEventURL(fake('change', {})),
          constructEventURL(fake('resize', {})),
        ];
      });
      assert.deepEqual(parameters, [
        '&x=3&y=4&which=2&modifiers=ALT_MASK%2CCTRL_MASK%2C',
        '&x=3&y=4&which=13&modifiers=META_MASK%2CSHIFT_MASK',
        '&x=3&y=4',
        '',
        '',
      ]);
    }),
  );

  test('Opera selects new list items a moment later and sets multiple selection through the member', kGuard, () =>
    open('opera', 'controls.html', {}, async ({ page }) => {
      const reply = callbackReply({
        updates: [
          '<control id="LIST1" type="KVLISTBOX"><select_type>select-multiple</select_type>' +
            '<items><item value="1">one two</item><item value="2" selected="">b</item>' +
            '<item value="3" selected="">c</item></items></control>',
        ],
      });
      const right = await page.evaluate((text) => {
        opera_browser = true;
        LIST1.multiple = false;
        processAjaxResponse(loadAjaxResponse(text));
        return [LIST1.multiple, [...LIST1.options].map((o) => [o.text, o.selected])];
      }, reply);
      assert.deepEqual(right, [true, [['one two', false], ['b', false], ['c', false]]]);
      await waitInPage(page, () => LIST1.options[1].selected && LIST1.options[2].selected);
    }),
  );
});
