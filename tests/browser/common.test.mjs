// The pre-script and the common script on fixture pages: copying control values into the page form, the synchronous
// submit with confirmation, validation and the page lock, the error hook that keeps the page usable, and the small
// helpers controls call from their markup.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { kToken, takeProblems, waitInPage, withFixture } from './lib/fixture.mjs';

const kGuard = { timeout: kTestTimeoutMs };
// Submits are answered without a new page, so that the test can still look at the page that submitted.
const kNoNewPage = { status: 204 };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const open = (name, options, body) => withFixture(browser, name, options, body);

// The page's lock and submit state.
const pageState = (page) =>
  page.evaluate(() => ({
    locked: IsLocked(),
    lockerShown: document.getElementById('KVLocker').style.visibility === 'visible',
    submitting: GSubmitting,
    processing: window.eventProcessing,
  }));
const kIdle = { locked: false, lockerShown: false, submitting: false, processing: false };

describe('copying a control value into the page form', () => {
  // Each case changes the page, copies one element into the page form's field of the same name (set to "keep"
  // first) and reads that field back.
  const cases = [
    { what: 'a text input posts its value', id: 'EDIT1', expected: 'hello' },
    { what: 'a text area posts its lines', id: 'MEMO1', expected: 'two\nlines' },
    { what: 'a multiple select posts each chosen value once, each with a comma', id: 'LIST1', expected: 'a,c,' },
    { what: 'a multiple select without selection posts -1', id: 'LIST1', set: { selectedIndex: -1 }, expected: '-1' },
    { what: 'a single select posts the selected value', id: 'COMBO1', expected: 'y' },
    { what: 'a single select without selection posts -1', id: 'COMBO1', set: { selectedIndex: -1 }, expected: '-1' },
    { what: 'a checked check box posts on', id: 'CHECK1', expected: 'on' },
    { what: 'an unchecked check box posts off', id: 'CHECK1', set: { checked: false }, expected: 'off' },
    { what: 'a checked radio button posts its value', id: 'RADIOGROUP1_INPUT_1', expected: 'second' },
    { what: 'an unchecked radio button posts nothing', id: 'RADIOGROUP1_INPUT_0', expected: 'keep' },
    { what: 'a button posts nothing', id: 'BUTTON1', expected: 'keep' },
    {
      what: 'an element of the hidden submit form is not copied',
      select: 'form[name="HiddenSubmitForm"] input',
      field: 'HF1',
      expected: 'keep',
    },
  ];
  for (const { what, id, select, field, set, expected } of cases) {
    test(what, kGuard, () =>
      open('controls.html', {}, async ({ page }) => {
        const value = await page.evaluate(
          ({ id, select, field, set }) => {
            const element = id ? document.getElementById(id) : document.querySelector(select);
            Object.assign(element, set ?? {});
            const form = document.forms.SubmitForm;
            const target = form.elements[field ?? element.name];
            target.value = 'keep';
            ProcessElement(element, form);
            return target.value;
          },
          { id, select, field, set },
        );
        assert.equal(value, expected);
      }),
    );
  }

  test('an element without a name or without a field in the page form changes nothing', kGuard, () =>
    open('controls.html', {}, async ({ page }) => {
      const fields = await page.evaluate(() => {
        const form = document.forms.SubmitForm;
        const before = new URLSearchParams(new FormData(form)).toString();
        const wrapper = document.getElementById('EDIT1').form;
        for (const name of ['', 'NOFIELD']) {
          const input = document.createElement('input');
          input.name = name;
          input.value = 'stray';
          wrapper.appendChild(input);
          ProcessElement(input, form);
        }
        return [before, new URLSearchParams(new FormData(form)).toString()];
      });
      assert.equal(fields[1], fields[0]);
    }),
  );
});

describe('synchronous submit', () => {
  test('an accepted confirmation posts the controls, the action and the proof of origin', kGuard, () =>
    open('controls.html', {}, async ({ page, server }) => {
      server.respond('/$/', () => kNoNewPage);
      await page.fill('#EDIT1', 'typed & sent');
      let asked = null;
      page.once('dialog', (dialog) => {
        asked = dialog.message();
        dialog.accept();
      });
      await page.evaluate(() => SubmitClickConfirm('BUTTON1', 'param 1', false, 'Sure?'));
      const submit = await server.next('/$/');
      assert.equal(asked, 'Sure?');
      assert.equal(submit.method, 'POST');
      const form = submit.form;
      assert.equal(form.get('KV_Action'), 'BUTTON1');
      assert.equal(form.get('KV_ActionParam'), 'param 1');
      assert.equal(form.get('EDIT1'), 'typed & sent');
      assert.equal(form.get('LIST1'), 'a,c,');
      assert.equal(form.get('CHECK1'), 'on');
      assert.equal(form.get('RADIOGROUP1_INPUT'), 'second');
      assert.equal(form.get('KV_TrackID_'), '3');
      assert.equal(form.get('KV_Token'), kToken);
      assert.equal(form.get('HF1'), 'before', 'a field of the hidden submit form is not copied');
    }),
  );

  test('a declined confirmation submits nothing and leaves the page unlocked and ready', kGuard, () =>
    open('controls.html', {}, async ({ page, server }) => {
      server.respond('/$/', () => kNoNewPage);
      await page.evaluate(() => {
        GActivateLock = true;
      });
      page.once('dialog', (dialog) => dialog.dismiss());
      // Nothing was submitted, so the browser's own submit of the form must not follow the click.
      assert.equal(await page.evaluate(() => SubmitClickConfirm('BUTTON1', '', false, 'Sure?')), false);
      assert.deepEqual(await pageState(page), kIdle);
      assert.equal(server.sent('/$/').length, 0);

      // The next submit goes through.
      await page.evaluate(() => SubmitClickConfirm('BUTTON1', '', false, ''));
      assert.equal((await server.next('/$/')).form.get('KV_Action'), 'BUTTON1');
    }),
  );

  test('a second submit while the first one is under way is refused and sends nothing', kGuard, () =>
    open('controls.html', {}, async ({ page, server }) => {
      // The page stays locked as it waits for the next page.
      server.respond('/$/', () => kNoNewPage);
      await page.evaluate(() => {
        GActivateLock = true;
      });
      const results = await page.evaluate(() => [
        SubmitClickConfirm('BUTTON1', 'first', false, ''),
        SubmitClickConfirm('BUTTON1', 'second', false, ''),
      ]);
      assert.deepEqual(results, [true, false]);
      const submit = await server.next('/$/');
      assert.equal(submit.form.get('KV_ActionParam'), 'first');
      const state = await pageState(page);
      assert.equal(state.locked, true);
      assert.equal(state.lockerShown, true);
      assert.equal(server.sent('/$/').length, 1);
    }),
  );

  test('a submit refused during a size report leaves no lock and no processing mark behind', kGuard, () =>
    open('controls.html', {}, async ({ page, server }) => {
      server.respond('/$/', () => kNoNewPage);
      const refused = await page.evaluate(() => {
        GActivateLock = true;
        GSubmitting = true;
        return SubmitClickConfirm('BUTTON1', '', false, '');
      });
      assert.equal(refused, false);
      assert.deepEqual(await pageState(page), { ...kIdle, submitting: true });
      await page.evaluate(() => {
        GSubmitting = false;
        SubmitClickConfirm('BUTTON1', 'later', false, '');
      });
      assert.equal((await server.next('/$/')).form.get('KV_ActionParam'), 'later');
    }),
  );

  test('a failed validation submits nothing and unlocks the page', kGuard, () =>
    open('controls.html', {}, async ({ page, server }) => {
      await page.fill('#EDIT1', 'bad');
      let alerted = null;
      page.once('dialog', (dialog) => {
        alerted = dialog.message();
        dialog.accept();
      });
      const result = await page.evaluate(() => {
        GActivateLock = true;
        return SubmitClickConfirm('BUTTON1', '', true, '');
      });
      assert.equal(result, false, 'the click goes no further');
      assert.equal(alerted, 'Edit1 is wrong');
      assert.deepEqual(await pageState(page), kIdle);
      assert.equal(server.sent('/$/').length, 0);
    }),
  );

  test('a script error inside the submit leaves the page unlocked and submitting again', kGuard, () =>
    open('controls.html', {}, async ({ page, server, problems }) => {
      server.respond('/$/', () => kNoNewPage);
      await page.evaluate(() => {
        GActivateLock = true;
        window.Validate = () => {
          throw new Error('validation broke');
        };
        setTimeout(() => SubmitClickConfirm('BUTTON1', '', true, ''), 0);
      });
      await waitInPage(page, () => typeof window.Validate === 'function' && !IsLocked() && !GSubmitting);
      assert.equal(await takeProblems(problems, /validation broke/), 1);
      assert.deepEqual(await pageState(page), kIdle);
      await page.evaluate(() => SubmitClickConfirm('BUTTON1', 'again', false, ''));
      assert.equal((await server.next('/$/')).form.get('KV_ActionParam'), 'again');
    }),
  );

  test('the return key submits the control and is swallowed; other keys pass', kGuard, () =>
    open('controls.html', {}, async ({ page, server }) => {
      server.respond('/$/', () => kNoNewPage);
      assert.equal(await page.evaluate(() => CheckReturnKey(65, 'EDIT1', false)), true);
      assert.equal(server.sent('/$/').length, 0);
      assert.equal(await page.evaluate(() => CheckReturnKey(13, 'EDIT1', false)), false);
      const submit = await server.next('/$/');
      assert.equal(submit.form.get('KV_Action'), 'EDIT1');
      assert.equal(submit.form.get('KV_ActionParam'), '');
    }),
  );
});

describe('page lock and error hook', () => {
  test('the lock overlay covers the page while locked and swallows clicks', kGuard, () =>
    open('controls.html', {}, async ({ page }) => {
      const locker = await page.evaluate(() => {
        const element = document.getElementById('KVLocker');
        return { image: element.style.backgroundImage, zIndex: element.style.zIndex, shown: element.style.visibility };
      });
      assert.match(locker.image, /\/\$\/gfx\/loading\.gif/);
      assert.equal(locker.zIndex, '10000');
      assert.equal(locker.shown, 'hidden');

      const hitWhileLocked = await page.evaluate(() => {
        ActivateLock();
        return document.elementFromPoint(50, 130).id;
      });
      assert.equal(hitWhileLocked, 'KVLocker');
      assert.equal(await page.evaluate(() => SubmitClickConfirm('BUTTON1', '', false, '')), false);
      const hitUnlocked = await page.evaluate(() => [ReleaseLock(), IsLocked(), document.elementFromPoint(50, 130).id]);
      assert.deepEqual(hitUnlocked, [true, false, 'BUTTON1']);
    }),
  );

  test('the error hook is where browsers call it and a script error releases the lock', kGuard, () =>
    open('controls.html', {}, async ({ page, problems }) => {
      assert.equal(await page.evaluate(() => window.onerror === KVOnError), true);
      await page.evaluate(() => {
        ActivateLock();
        GSubmitting = true;
        setTimeout(() => {
          throw new Error('handler broke');
        }, 0);
      });
      await waitInPage(page, () => !IsLocked());
      assert.equal(await takeProblems(problems, /handler broke/), 1);
      assert.deepEqual(await pageState(page), kIdle);
    }),
  );

  test('a page whose start-up code fails is not left locked', kGuard, () =>
    open('broken-init.html', {}, async ({ page, problems }) => {
      await waitInPage(page, () => typeof IsLocked === 'function' && !IsLocked());
      assert.equal(await takeProblems(problems, /GONEKVCL/), 1);
      assert.equal(await page.evaluate(() => document.getElementById('KVLocker').style.visibility), 'hidden');
    }),
  );
});

describe('helpers', () => {
  test('the browser flags of Chromium', kGuard, () =>
    open('controls.html', {}, async ({ page }) => {
      const flags = await page.evaluate(() => ({ ie4, ns6, opera_browser, KHTML_browser }));
      assert.deepEqual(flags, { ie4: false, ns6: true, opera_browser: false, KHTML_browser: true });
    }),
  );

  test('time edit values', kGuard, () =>
    open('controls.html', {}, async ({ page }) => {
      const valid = ['12', '3h', '4M', '2d', '1w', '1:30', '1:30H', '1.5d', '2.25W', '0.5h'];
      const invalid = ['', 'h', '1:30m', '1.5', '1.5m', '1.5dh', '12x', 'a1', '1:', ':30', '1h '];
      const answers = await page.evaluate(
        (values) =>
          values.map((value) => {
            document.getElementById('EDIT1').value = value;
            return ValidateTimeEdit('EDIT1');
          }),
        [...valid, ...invalid],
      );
      assert.deepEqual(answers, [...valid.map(() => true), ...invalid.map(() => false)]);
    }),
  );

  test('selecting a radio button unchecks the others of its name', kGuard, () =>
    open('controls.html', {}, async ({ page }) => {
      const checked = await page.evaluate(() => {
        SelectRadioButton('RADIOGROUP1_INPUT', 'RADIOGROUP1_INPUT_0');
        return [0, 1].map((i) => document.getElementById(`RADIOGROUP1_INPUT_${i}`).checked);
      });
      assert.deepEqual(checked, [true, false]);
    }),
  );

  test('the focus look-up answers one element where several share the name', kGuard, () =>
    open('controls.html', {}, async ({ page }) => {
      const found = await page.evaluate(() => [
        Array.isArray(FindElem('RADIOGROUP1_INPUT')),
        FindFocus('RADIOGROUP1_INPUT').id,
        FindFocus('EDIT1').id,
        FindFocus('NOTHING'),
      ]);
      assert.deepEqual(found, [true, 'RADIOGROUP1_INPUT_1', 'EDIT1', null]);
    }),
  );
});
