// The asynchronous layer on fixture pages: which request a callback becomes (GET or POST, what it carries, how it is
// encoded), the queue that keeps one request in flight, how replies are applied (the property table, hidden fields,
// scripts, the new form action), and how the page recovers from bad replies, failed and hanging requests.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { callbackReply, kToken, pauseClock, takeProblems, waitInPage, withFixture } from './lib/fixture.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kCallback = '/$/callback';
const kEmptyReply = callbackReply();

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const open = (options, body) => withFixture(browser, 'controls.html', options, body);

// The page is free for the next callback: nothing in flight, nothing queued.
const waitUntilIdle = (page) =>
  waitInPage(page, () => !window.eventProcessing && window.eventQueue.length === 0, undefined, 'the page to be idle');

// Sends a callback with no sender and no event, at once.
const fire = (page, callback, append = false) =>
  page.evaluate(([name, append]) => executeAjaxEvent('', null, name, true, null, append), [callback, append]);

describe('callback requests', () => {
  test('a click with nothing changed is a GET with the event, the proof of origin and a unique id', kGuard, () =>
    open({}, async ({ page, server }) => {
      server.respond(kCallback, () => kEmptyReply);
      await page.click('#BUTTON1', { position: { x: 5, y: 7 }, modifiers: ['Shift'] });
      const request = await server.next(kCallback);
      // The position is taken inside the border, the event's layer position from the border's outer edge.
      const border = await page.evaluate(() => BUTTON1.clientLeft);
      assert.equal(request.method, 'GET');
      assert.deepEqual(
        [...request.query.keys()],
        ['callback', 'x', 'y', 'which', 'modifiers', 'KV_Token', 'AjaxRequestUniqueId'],
      );
      assert.equal(request.query.get('callback'), 'BUTTON1.DoOnAsyncClick');
      assert.equal(request.query.get('x'), String(5 + border));
      assert.equal(request.query.get('y'), String(7 + border));
      assert.equal(request.query.get('which'), '1');
      assert.equal(request.query.get('modifiers'), 'SHIFT_MASK');
      assert.equal(request.query.get('KV_Token'), kToken);
      assert.match(request.query.get('AjaxRequestUniqueId'), /^\d+$/);
      await waitUntilIdle(page);
    }),
  );

  test('a GET encodes the callback name and the sender field so that they arrive intact', kGuard, () =>
    open({}, async ({ page, server }) => {
      server.respond(kCallback, () => kEmptyReply);
      const name = 'ODD&NAME=+%#é';
      const value = 'v&a=l+u%e#ü 1/?';
      const callback = 'PANEL 1.Do&It=+';
      await page.evaluate(
        ([name, value, callback]) => {
          const sender = document.createElement('input');
          sender.name = name;
          sender.value = value;
          executeAjaxEvent('', sender, callback, true, true, false);
        },
        [name, value, callback],
      );
      const request = await server.next(kCallback);
      assert.equal(request.query.get('callback'), callback);
      assert.equal(request.query.get(name), value);
      assert.equal(request.query.get('KV_Token'), kToken);
      assert.doesNotMatch(request.rawQuery, /[ #+]/, 'nothing in the query is left unencoded');
    }),
  );

  test('after typing into an edit the next callback posts the page fields and the edit', kGuard, () =>
    open({}, async ({ page, server }) => {
      server.respond(kCallback, () => kEmptyReply);
      await page.focus('#EDIT1');
      await page.keyboard.press('End');
      await page.keyboard.type(' x&y');
      assert.equal(await page.evaluate(() => window.ChangedControls), 'EDIT1,');
      await page.click('#BUTTON1');
      const request = await server.next(kCallback);
      assert.equal(request.method, 'POST');
      assert.equal(request.query.get('callback'), 'BUTTON1.DoOnAsyncClick');
      assert.ok(request.query.has('x') && request.query.has('modifiers'), 'the event travels in the query');
      const form = request.form;
      assert.deepEqual(
        [...form.keys()].sort(),
        ['BUTTON1', 'EDIT1', 'KV_Action', 'KV_ActionParam', 'KV_FormClass', 'KV_FormName', 'KV_Token', 'KV_TrackID_',
          'KV_height', 'KV_width'].sort(),
      );
      assert.equal(form.get('EDIT1'), 'hello x&y');
      assert.equal(form.get('KV_Action'), 'BUTTON1');
      assert.equal(form.get('KV_FormName'), 'MainForm');
      assert.equal(form.get('KV_TrackID_'), '3');
      assert.equal(form.get('KV_Token'), kToken);
      const after = await page.evaluate(() => [window.ChangedControls, gSenderName]);
      assert.deepEqual(after, ['', 'BUTTON1']);
      await waitUntilIdle(page);
    }),
  );

  test('a page without the proof-of-origin field sends none', kGuard, () =>
    open({}, async ({ page, server }) => {
      server.respond(kCallback, () => kEmptyReply);
      await page.evaluate(() => document.querySelector('input[name="KV_Token"]').remove());
      await fire(page, 'TIMER1.DoOnAsyncTimer');
      assert.equal((await server.next(kCallback)).query.has('KV_Token'), false);
      await waitUntilIdle(page);
      await page.evaluate(() => AddChangedControl('EDIT1'));
      await fire(page, 'TIMER1.DoOnAsyncTimer');
      assert.equal((await server.next(kCallback)).form.has('KV_Token'), false);
    }),
  );
});

describe('event queue', () => {
  test('one request is in flight at a time and events leave in the order they came', kGuard, () =>
    open({}, async ({ page, server }) => {
      for (const name of ['A', 'B', 'C']) await fire(page, `${name}.DoIt`);
      const first = await server.next(kCallback);
      assert.equal(first.query.get('callback'), 'A.DoIt');
      assert.equal(server.sent(kCallback).length, 1, 'B and C wait');

      await first.answer(kEmptyReply);
      const second = await server.next(kCallback);
      assert.equal(second.query.get('callback'), 'B.DoIt');
      // An event arriving while the queue is being worked off waits its turn too.
      await fire(page, 'D.DoIt');
      assert.equal(server.sent(kCallback).length, 2);

      await second.answer(kEmptyReply);
      const third = await server.next(kCallback);
      assert.equal(third.query.get('callback'), 'C.DoIt');
      await third.answer(kEmptyReply);
      const fourth = await server.next(kCallback);
      assert.equal(fourth.query.get('callback'), 'D.DoIt');
      assert.equal(await page.evaluate(() => window.eventProcessing), true);
      await fourth.answer(kEmptyReply);
      await waitUntilIdle(page);
      assert.equal(server.sent(kCallback).length, 4);
    }),
  );

  for (const append of [false, true]) {
    const expected = append ? 3 : 1;
    test(`three ticks of a callback in flight send it ${expected} time(s) more with append ${append}`, kGuard, () =>
      open({}, async ({ page, server }) => {
        await fire(page, 'TIMER1.DoOnAsyncTimer', append);
        const first = await server.next(kCallback);
        for (let tick = 0; tick < 3; ++tick) await fire(page, 'TIMER1.DoOnAsyncTimer', append);
        server.respond(kCallback, () => kEmptyReply);
        await first.answer(kEmptyReply);
        await waitUntilIdle(page);
        assert.equal(server.sent(kCallback).length, 1 + expected);
      }),
    );
  }

  test('a delayed send leaves after 10 ms and counts as under way meanwhile', kGuard, () =>
    open({ clock: 1_000_000 }, async ({ page, server }) => {
      server.respond(kCallback, () => kEmptyReply);
      await pauseClock(page, 1_000);
      await page.evaluate(() => executeAjaxEvent('', null, 'LATE.DoIt', false, null, false));
      assert.equal(await page.evaluate(() => [window.eventProcessing, kvCallbackBusy()].join()), 'true,true');
      await page.clock.runFor(9);
      assert.equal(server.sent(kCallback).length, 0);
      await page.clock.runFor(1);
      assert.equal((await server.next(kCallback)).query.get('callback'), 'LATE.DoIt');
    }),
  );

  test('the client timer sends its callback after the interval and again when the reply restarts it', kGuard, () =>
    open({}, async ({ page, server }) => {
      let replies = 0;
      server.respond(kCallback, () => callbackReply({ scripts: ++replies < 2 ? ['TIMER1.startTimer();'] : [] }));
      await page.evaluate(() => {
        window.TIMER1 = new KVTimer(true, 30, 'TIMER1.DoOnAsyncTimer');
      });
      const ticks = [await server.next(kCallback), await server.next(kCallback)];
      assert.deepEqual(ticks.map((r) => r.query.get('callback')), Array(2).fill('TIMER1.DoOnAsyncTimer'));
      await waitUntilIdle(page);
      assert.equal(await page.evaluate(() => TIMER1.enabled), false, 'the second reply did not restart it');
      assert.equal(server.sent(kCallback).length, 2);
    }),
  );

  // A synchronous timer has no client object: its page arms a submit for the timer (the script here is the one the
  // server writes), and a callback's reply drops it or arms it anew from then on (a "timer" item of its scripts).
  test('a synchronous timer submits the page for itself after the interval; a reply drops it or arms it anew', kGuard, () =>
    open({ clock: 1_000_000 }, async ({ page, server }) => {
      const arm = `KVTop().TIMER1_ID=setTimeout('KVTop().SubmitClickConfirm("TIMER1","", false,"")',60000);`;
      const timerReply = (script) => callbackReply().replace('<execute>', `<execute>\r\n    <timer>${script}</timer>`);
      await pauseClock(page, 1_000);
      await page.evaluate(arm);
      server.respond(kCallback, () => timerReply('clearTimeout(KVTop().TIMER1_ID);KVTop().TIMER1_ID=null;'));
      await fire(page, 'SWITCH.Off');
      await waitUntilIdle(page);
      assert.equal(await page.evaluate(() => window.TIMER1_ID), null);
      await page.clock.runFor(120_000);
      assert.equal(server.sent('/$/').length, 0, 'the dropped submit never leaves');
      server.respond(kCallback, () => timerReply(`clearTimeout(KVTop().TIMER1_ID);${arm}`));
      await fire(page, 'SWITCH.On');
      await waitUntilIdle(page);
      await page.clock.runFor(59_999);
      assert.equal(server.sent('/$/').length, 0, 'the interval starts with the reply');
      await page.clock.runFor(1);
      const submit = await server.next('/$/');
      assert.equal(submit.form.get('KV_Action'), 'TIMER1');
      assert.equal(server.sent('/$/').length, 1);
    }),
  );
});

// Controls updated by one reply, with what the page shows afterwards. Values are XML-escaped as the server writes
// them; texts that are inner HTML were HTML-escaped by the server before.
const kPropertyCases = [
  {
    what: 'text of an edit is its value, escapes and all',
    update: '<control id="EDIT1" type="KVEDIT"><text>a &lt;b&gt; &amp; "q" \'s</text></control>',
    read: 'EDIT1.value',
    expected: 'a <b> & "q" \'s',
  },
  {
    what: 'text of a memo keeps its line break',
    update: '<control id="MEMO1" type="KVMEMO"><text>one &lt;&amp;&gt;&#13;\ntwo "2"</text></control>',
    read: 'MEMO1.value',
    expected: 'one <&>\ntwo "2"',
  },
  {
    what: 'text of an edit shown as label is inner HTML with blanks kept',
    update: '<control id="EAL1" type="KVEDITASLABEL"><text>a b &amp;lt;i&amp;gt;</text></control>',
    read: '[EAL1.innerHTML, EAL1.getElementsByTagName("i").length]',
    expected: ['a&nbsp;b&nbsp;&lt;i&gt;', 0],
  },
  {
    what: 'caption of a check box goes into its caption',
    update: '<control id="CB1" type="KVCHECKBOX"><caption>New caption</caption></control>',
    read: 'CB1_CHKBCAPTION.innerHTML',
    expected: 'New&nbsp;caption',
  },
  {
    what: 'caption of a radio button goes into its caption',
    update: '<control id="RB1" type="KVRADIOBUTTON"><caption>Pick me</caption></control>',
    read: 'RB1_CAPTRADIOBUTTON.innerHTML',
    expected: 'Pick&nbsp;me',
  },
  {
    what: 'innerhtml in any case replaces the markup, with escaped blanks turned into blanks',
    update: '<control id="LABEL1" type="KVLABEL"><innerHTML><![CDATA[<b>bold</b>&amp;NBSP;x]]></innerHTML></control>',
    read: '[LABEL1.getElementsByTagName("b").length, LABEL1.textContent]',
    expected: [1, 'bold\u00a0x'],
  },
  {
    what: 'textcontent is text, never markup',
    update: '<control id="LABEL1" type="KVLABEL"><textcontent>&lt;b&gt;plain&lt;/b&gt;</textcontent></control>',
    read: '[LABEL1.getElementsByTagName("b").length, LABEL1.textContent]',
    expected: [0, '<b>plain</b>'],
  },
  {
    what: 'css becomes the class',
    update: '<control id="LABEL1" type="KVLABEL"><css>big red</css></control>',
    read: 'LABEL1.className',
    expected: 'big red',
  },
  {
    what: 'style attributes set style members, an empty one clears',
    update:
      '<control id="LABEL1" type="KVLABEL"><style><attribute name="backgroundColor">#101010</attribute>' +
      '<attribute name="left">15px</attribute><attribute name="zIndex">105</attribute>' +
      '<attribute name="width"></attribute></style></control>',
    read: '[LABEL1.style.backgroundColor, LABEL1.style.left, LABEL1.style.zIndex, LABEL1.style.width]',
    expected: ['rgb(16, 16, 16)', '15px', '105', ''],
  },
  {
    what: 'enabled false disables, and a check box disables its box',
    update:
      '<control id="EDIT1" type="KVEDIT"><enabled>false</enabled></control>' +
      '<control id="CB1" type="KVCHECKBOX"><enabled>false</enabled></control>',
    read: '[EDIT1.disabled, CB1_CHECKBOX.getAttribute("disabled")]',
    expected: [true, 'true'],
  },
  {
    what: 'enabled true enables again',
    setup: 'EDIT1.disabled = true; CB1_CHECKBOX.disabled = true;',
    update:
      '<control id="EDIT1" type="KVEDIT"><enabled>true</enabled></control>' +
      '<control id="CB1" type="KVCHECKBOX"><enabled>true</enabled></control>',
    read: '[EDIT1.disabled, CB1_CHECKBOX.hasAttribute("disabled")]',
    expected: [false, false],
  },
  {
    what: 'readonly',
    update: '<control id="EDIT1" type="KVEDIT"><readonly>true</readonly></control>',
    read: 'EDIT1.readOnly',
    expected: true,
  },
  {
    what: 'maxlength 0 lifts the limit, -1 allows nothing, others are the limit',
    update:
      '<control id="EDIT1" type="KVEDIT"><maxlength>0</maxlength></control>' +
      '<control id="MEMO1" type="KVMEMO"><maxlength>-1</maxlength></control>' +
      '<control id="COMBO1" type="KVEDIT"><maxlength>12</maxlength></control>',
    read: '[EDIT1.maxLength, MEMO1.maxLength, COMBO1.maxLength]',
    expected: [2147483647, 0, 12],
  },
  {
    what: 'src',
    update: '<control id="IMG1" type="KVIMAGE"><src>/$/gfx/loading.gif?v=2</src></control>',
    read: 'IMG1.getAttribute("src")',
    expected: '/$/gfx/loading.gif?v=2',
  },
  {
    what: 'checked checks the box of a check box and the input of a radio button',
    update:
      '<control id="CB1" type="KVCHECKBOX"><checked>true</checked></control>' +
      '<control id="RB1" type="KVRADIOBUTTON"><checked>true</checked></control>',
    read: '[CB1_CHECKBOX.checked, RB1_INPUT.checked]',
    expected: [true, true],
  },
  {
    what: 'select_type switches a list box between single and multiple selection',
    update: '<control id="LIST1" type="KVLISTBOX"><select_type>select-one</select_type></control>',
    read: 'LIST1.multiple',
    expected: false,
  },
  {
    // Item texts come as escaped markup inside the XML, as the server writes them: the option shows the text.
    what: 'items of a list box replace its options, blanks kept, texts unescaped once, selection set',
    update:
      '<control id="LIST1" type="KVLISTBOX"><items><item value="1">one</item>' +
      '<item value="2" selected="">two &amp;lt;2&amp;gt; &amp;amp; 3</item>' +
      '<item value="3" selected="">three</item></items></control>',
    read: '[...LIST1.options].map((o) => [o.value, o.text, o.selected])',
    expected: [['1', 'one', false], ['2', 'two\u00a0<2>\u00a0&\u00a03', true], ['3', 'three', true]],
  },
  {
    what: 'items of a combo box replace its options',
    update:
      '<control id="COMBO1" type="KVCOMBOBOX"><items><item value="p">P</item>' +
      '<item value="q" selected="">Q q</item></items></control>',
    read: '[COMBO1.value, [...COMBO1.options].map((o) => o.text).join("|")]',
    expected: ['q', 'P|Q\u00a0q'],
  },
  {
    // Captions come as escaped markup inside the XML, as the server writes them; inputs are numbered from 1 as on
    // the page.
    what: 'items of a radio group become radio inputs numbered from 1 with their captions as text, one per line when vertical',
    update:
      '<control id="RADIOGROUP1" type="KVRADIOGROUP" layout="Vertical"><items>' +
      '<item value="v1">&amp;lt;b&amp;gt;1 &amp;amp; 2</item>' +
      '<item value="v2" selected="">second one</item></items></control>',
    read:
      '[[...RADIOGROUP1.querySelectorAll("input")].map((r) => [r.name, r.id, r.value, r.checked]),' +
      ' [...RADIOGROUP1.querySelectorAll("span")].map((s) => s.textContent),' +
      ' RADIOGROUP1.getElementsByTagName("br").length, RADIOGROUP1.getElementsByTagName("b").length,' +
      ' (RADIOGROUP1.querySelector("span").click(), RADIOGROUP1_INPUT_1.checked)]',
    expected: [
      [
        ['RADIOGROUP1_INPUT', 'RADIOGROUP1_INPUT_1', 'v1', false],
        ['RADIOGROUP1_INPUT', 'RADIOGROUP1_INPUT_2', 'v2', true],
      ],
      ['<b>1\u00a0&\u00a02', 'second\u00a0one'],
      2,
      0,
      true,
    ],
  },
  {
    what: 'innerhtml of a control the user is editing is not overwritten',
    setup: 'AddChangedControl("LABEL1");',
    update: '<control id="LABEL1" type="KVLABEL"><innerhtml><![CDATA[<i>new</i>]]></innerhtml></control>',
    read: 'LABEL1.innerHTML',
    expected: 'Label',
  },
  {
    what: 'text of an edit and a memo the user typed into since the callback left is not overwritten',
    setup: 'EDIT1.value = "typed"; MEMO1.value = "typed too"; AddChangedControl("EDIT1"); AddChangedControl("MEMO1");',
    update:
      '<control id="EDIT1" type="KVEDIT"><text>sent</text></control>' +
      '<control id="MEMO1" type="KVMEMO"><text>sent too</text></control>',
    read: '[EDIT1.value, MEMO1.value]',
    expected: ['typed', 'typed too'],
  },
  {
    what: 'an update for an element the page does not have, and an unknown property, change nothing',
    update:
      '<control id="GONE1" type="KVEDIT"><text>x</text></control>' +
      '<control id="EDIT1" type="KVEDIT"><colour>red</colour></control>',
    read: 'EDIT1.value',
    expected: 'hello',
  },
  {
    what: "the form's hidden fields are written into the page form, new ones added",
    update:
      '<control id="MainForm" type="KVFORM"><hiddenfield id="HF1">new&#13;\nline &lt;&amp;&gt; "q"</hiddenfield>' +
      '<hiddenfield id="HF2"><![CDATA[added <&>]]></hiddenfield></control>',
    read:
      '[document.forms.SubmitForm.elements.HF1.value, document.forms.SubmitForm.elements.HF2.value,' +
      ' document.forms.SubmitForm.elements.HF2.type, document.forms.SubmitForm.elements.HF2.id]',
    expected: ['new\r\nline <&> "q"', 'added <&>', 'hidden', 'HIDDEN_HF2'],
  },
];

describe('applying replies', () => {
  for (const { what, setup, update, read, expected } of kPropertyCases) {
    test(what, kGuard, () =>
      open({}, async ({ page }) => {
        if (setup) await page.evaluate(setup);
        const reply = callbackReply({ updates: [update] });
        await page.evaluate((text) => processAjaxResponse(loadAjaxResponse(text)), reply);
        assert.deepEqual(await page.evaluate(read), expected);
      }),
    );
  }

  test('a reply through a callback sets the form action, updates controls and runs its scripts in order', kGuard, () =>
    open({}, async ({ page, server }) => {
      server.respond(kCallback, () =>
        callbackReply({
          updates: ['<control id="EDIT1" type="KVEDIT"><text>from the server</text></control>'],
          scripts: ['var gReplyOrder = [EDIT1.value];', 'gReplyOrder.push("second &lt;&gt;");'],
          submit: '/$/?demo4',
        }),
      );
      await fire(page, 'BUTTON1.DoOnAsyncClick');
      await waitUntilIdle(page);
      const shown = await page.evaluate(() => [gReplyOrder, document.forms.SubmitForm.getAttribute('action')]);
      assert.deepEqual(shown, [['from the server', 'second <>'], '/$/?demo4']);
    }),
  );

  // The progress bar's update script, as the server writes it into a reply: the bar's width (one pixel at 0 % and
  // below, where it has no colour), its colour, and the percentage it shows.
  test('the progress bar update sets the width, the colour and the shown percentage', kGuard, () =>
    open({}, async ({ page }) => {
      await page.evaluate(() => {
        document.body.insertAdjacentHTML(
          'beforeend',
          '<table><tr><td id="BAR1Percentage" width="50%" bgcolor="#0000FF"><span>50%</span></td><td>&nbsp;</td></tr></table>',
        );
      });
      const read = () =>
        page.evaluate(() => {
          const bar = document.getElementById('BAR1Percentage');
          return [bar.style.width, bar.getAttribute('bgcolor'), bar.textContent];
        });
      const apply = (script) =>
        page.evaluate((text) => processAjaxResponse(loadAjaxResponse(text)), callbackReply({ scripts: [script] }));
      await apply('kvSetProgress(&quot;BAR1Percentage&quot;, 0, &quot;#0000FF&quot;, true);');
      assert.deepEqual(await read(), ['1px', null, '0%']);
      await apply('kvSetProgress(&quot;BAR1Percentage&quot;, -5, &quot;#0000FF&quot;, true);');
      assert.deepEqual(await read(), ['1px', null, '-5%']);
      await apply('kvSetProgress(&quot;BAR1Percentage&quot;, 40, &quot;#00FF00&quot;, true);');
      assert.deepEqual(await read(), ['40%', '#00FF00', '40%']);
      await apply('kvSetProgress(&quot;BAR1Percentage&quot;, 70, &quot;#00FF00&quot;, false);');
      assert.deepEqual(await read(), ['70%', '#00FF00', '40%'], 'a bar that shows no text is given none');
    }),
  );

  test('a reply with a failing script still applies the rest and frees the page', kGuard, () =>
    open({}, async ({ page, server, problems }) => {
      server.respond(kCallback, () =>
        callbackReply({
          updates: ['<control id="EDIT1" type="KVEDIT"><text>updated</text></control>'],
          scripts: ['throw new Error("reply script broke");', 'window.gAfter = true;'],
        }),
      );
      await fire(page, 'BUTTON1.DoOnAsyncClick');
      await waitUntilIdle(page);
      await waitInPage(page, () => window.gAfter === true);
      assert.equal(await page.evaluate(() => EDIT1.value), 'updated');
      assert.equal(await takeProblems(problems, /reply script broke/), 1);
    }),
  );
});

describe('bad replies and failed requests', () => {
  test('a reply that is not well-formed XML is reported and nothing of it is applied', kGuard, () =>
    open({}, async ({ page, server }) => {
      const warnings = [];
      page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
      const whole = callbackReply({
        updates: ['<control id="EDIT1" type="KVEDIT"><text>half</text></control>'],
        scripts: ['window.gRan = true;'],
        submit: '/$/?other',
      });
      server.respond(kCallback, () => whole.replace('</execute>', '<execute>'));
      await fire(page, 'BUTTON1.DoOnAsyncClick');
      await waitUntilIdle(page);
      const state = await page.evaluate(() => [
        EDIT1.value,
        window.gRan,
        document.forms.SubmitForm.getAttribute('action'),
      ]);
      assert.deepEqual(state, ['hello', undefined, '/$/']);
      assert.equal(warnings.length, 1);
      assert.match(warnings[0], /not well-formed XML/);
      assert.equal(await page.evaluate(() => window.serverProblem), false);

      server.respond(kCallback, () => whole);
      await fire(page, 'BUTTON1.DoOnAsyncClick');
      await waitUntilIdle(page);
      assert.equal(await page.evaluate(() => EDIT1.value), 'half', 'the next callback works');
    }),
  );

  test('a reply without exactly one response element is ignored', kGuard, () =>
    open({}, async ({ page }) => {
      const value = await page.evaluate(() => {
        const text = '<other><update><control id="EDIT1"><text>x</text></control></update></other>';
        processAjaxResponse(loadAjaxResponse(text));
        return EDIT1.value;
      });
      assert.equal(value, 'hello');
    }),
  );

  test('a failure with a body frees the page; an empty one ends callbacks until the page reloads', kGuard, () =>
    open({}, async ({ page, server, problems }) => {
      server.respond(kCallback, () => ({ status: 500, body: 'server error', contentType: 'text/html' }));
      await fire(page, 'A.DoIt');
      await waitUntilIdle(page);
      assert.equal(await page.evaluate(() => window.serverProblem), false);

      server.respond(kCallback, () => ({ status: 500, body: '' }));
      await fire(page, 'B.DoIt');
      await fire(page, 'C.DoIt');
      await waitUntilIdle(page);
      assert.equal(await page.evaluate(() => window.serverProblem), true);
      assert.equal(server.sent(kCallback).length, 2, 'the queued C was dropped');
      await fire(page, 'D.DoIt');
      assert.equal(server.sent(kCallback).length, 2, 'later callbacks send nothing');
      assert.equal(await page.evaluate(() => window.eventProcessing), false, 'submits are still possible');
      assert.equal(await takeProblems(problems, /status of 500/, 2), 2);
    }),
  );

  test('a callback that gets no reply is given up after the time-out and the queue goes on', kGuard, () =>
    open({}, async ({ page, server }) => {
      const warnings = [];
      page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
      await page.evaluate(() => {
        GAjaxTimeout = 200;
      });
      await fire(page, 'HANGS.DoIt');
      await fire(page, 'NEXT.DoIt');
      await server.next(kCallback);
      const next = await server.next(kCallback);
      assert.equal(next.query.get('callback'), 'NEXT.DoIt');
      await next.answer(kEmptyReply);
      await waitUntilIdle(page);
      // The hanging callback is given up; on a busy machine the next one may outlast the short time-out too, so
      // only the first warning is pinned.
      assert.ok(warnings.length >= 1, 'the hanging callback was given up');
      assert.match(warnings[0], /no reply within 200 ms/);
      assert.equal(await page.evaluate(() => [window.serverProblem, AjaxRequest.isActive()].join()), 'false,false');
    }),
  );
});

// A scripted drop-down as the form writes it in the enhanced style: its field, its script, the box showing the
// choice, the button and the list of ITEMS, the one at INDEX chosen.
function scriptedCombo(name, items, index) {
  const n = name;
  const list = items
    .map((item, i) => `\r\n  <div id="${n}_item_${i}" style="background-color:#FFFFFF; cursor :pointer;" onclick="${n}_doSelectItem(${i},'${item}');"><nobr>${item}</nobr></div>`)
    .join('');
  return (
    `<span id="${n}" name="${n}" class="${n}CSS" tabindex="1">\r\n  <input name="${n}" type="hidden" value="${index}">` +
    `\r\n  <script type="text/javascript">  var ${n}_state = 'closed';\r\n  function ${n}_doClick() {\r\n` +
    `    if (${n}_state =='closed') {\r\n      document.getElementById('${n}_Button').style.borderStyle = 'inset';\r\n` +
    `      document.getElementById('${n}_DropDown').style.visibility = 'visible';\r\n      ${n}_state = 'open';\r\n` +
    `    } else {\r\n      document.getElementById('${n}_Button').style.borderStyle = 'outset';\r\n` +
    `      document.getElementById('${n}_DropDown').style.visibility = 'hidden';\r\n      ${n}_state = 'closed';\r\n    }\r\n  }\r\n` +
    `  function ${n}_doSelectItem(idx, text) {\r\n    ${n}_doClick();\r\n` +
    `    document.getElementById('${n}_Text').textContent = text;\r\n    FindElem('${n}').value = idx;\r\n  }\r\n</script>` +
    `\r\n  <span id="${n}_Selected" style="position:absolute; cursor: pointer; border-style: inset; border-width:2px; z-index: 1;top: 0px; left: 0px; width:122px; height: 22px;" onclick="${n}_doClick();">` +
    `\r\n  <div id="${n}_Text" style="height:10px; width:122px;">${items[index]}</div></span>` +
    `\r\n  <span id="${n}_Button" style="position:absolute; cursor :pointer; border-width: 1px; border-style: outset;  z-index: 2;top: 0px; left:122px; width:18px;height:21px;" onclick="${n}_doClick();">` +
    `\r\n  <img width="17" height="18" style="position: absolute;left: -1px;top:1px;" src="/$/gfx/loading.gif"></span>` +
    `\r\n  <span id="${n}_DropDown" style="position:absolute; border-style:inset; visibility: hidden; overflow:auto; border-width:2px;  z-index: 3;top: 21px; left: 0px; width:140px; height: 70px; background-color:#FFFFFF;">${list}</span></span>`
  );
}

// The update of a control that the server sends whole: the element's markup as XML text, then common properties.
const wholeUpdate = (name, markup) =>
  `<control id="${name}" type="KVCOMBOBOX">\r\n  <outerhtml>${markup.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</outerhtml>` +
  '\r\n  <enabled>true</enabled>\r\n  <style>\r\n  <attribute name="visibility">inherit</attribute></style></control>';

describe('elements replaced by a reply', () => {
  const openCombo = (body) => withFixture(browser, 'scripted-combo.html', {}, body);

  test('a scripted drop-down sent whole shows the new choice, keeps its client object and posts it with the next submit', kGuard, () =>
    openCombo(async ({ page, server }) => {
      server.respond(kCallback, () =>
        callbackReply({ updates: [wholeUpdate('COMBO1', scriptedCombo('COMBO1', ['Ann', 'Bo', 'Cy'], 2))] }),
      );
      server.respond('/$/', () => ({ status: 204 }));
      await fire(page, 'BUTTON1.DoOnAsyncClick');
      await waitUntilIdle(page);
      const shown = await page.evaluate(() => {
        const combo = document.getElementById('COMBO1');
        return [
          document.getElementById('COMBO1_Text').textContent,
          combo.querySelector('input').value,
          combo.getElementsByTagName('option').length,
          COMBO1KVCL === combo,
          KVCLForm.OwnedComps.filter((owned) => owned.id === 'COMBO1').length === 1 && KVCLForm.OwnedComps.includes(combo),
          combo.style.visibility,
        ];
      });
      assert.deepEqual(shown, ['Cy', '2', 0, true, true, 'inherit']);
      await page.locator('#COMBO1_Text').click();
      assert.deepEqual(await page.evaluate(() => GClicks), ['combo'], 'the handler hooked on the old element runs');
      await page.evaluate(() => SubmitClickConfirm('COMBO1', '', false, ''));
      assert.equal((await server.next('/$/')).form.get('COMBO1'), '2', 'the submit keeps the new choice');
    }),
  );

  test('a label that becomes a scripted drop-down runs its script, so its items take clicks', kGuard, () =>
    openCombo(async ({ page, server }) => {
      server.respond(kCallback, () =>
        callbackReply({ updates: [wholeUpdate('COMBO2', scriptedCombo('COMBO2', ['Ann', 'Bo'], 0))] }),
      );
      await fire(page, 'BUTTON1.DoOnAsyncClick');
      await waitUntilIdle(page);
      await page.locator('#COMBO2_Button').click();
      await page.locator('#COMBO2_item_1').click();
      const chosen = await page.evaluate(() => [
        COMBO2_Text.textContent,
        document.querySelector('#COMBO2 input').value,
        COMBO2KVCL === document.getElementById('COMBO2'),
      ]);
      assert.deepEqual(chosen, ['Bo', '1', true]);
    }),
  );
});

describe('change tracking', () => {
  test('a radio group marks its inputs, a check box click marks and toggles its box', kGuard, () =>
    open({}, async ({ page }) => {
      const changed = await page.evaluate(() => {
        window.gCaptionClicks = 0;
        CB1.onclick = () => ++window.gCaptionClicks;
        OnControlContentChange(RADIOGROUP1);
        checkBoxClick(null, 'CB1');
        updateChangeEvent(LABEL1);
        return [window.ChangedControls, CB1_CHECKBOX.checked, window.gCaptionClicks, containsName('RADIOGROUP1')];
      });
      assert.deepEqual(changed, ['RADIOGROUP1,RADIOGROUP1_INPUT,CB1_CHECKBOX,LABEL1,', true, 1, true]);
    }),
  );
});
