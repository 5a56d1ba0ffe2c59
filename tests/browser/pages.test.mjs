// Every page of the demonstration application in a real browser, checked by axe-core: no serious or critical finding
// that the demonstration itself causes (captions tied to their controls, named frames, a language on the pages its
// templates write), and a maximum length on every text field a visitor can fill. The findings that come from the
// markup the framework writes for every application are listed below with their reason and let through, each only
// on the nodes that markup makes. Every page fails on a page error or a console error.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';

import { baseURL, kStepTimeoutMs, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openMainPage, settled, submitBy } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kAxeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const kReported = new Set(['serious', 'critical']);
// A text field's limit: what the demonstration sets, not the framework's "no limit" of 2147483647.
const kLongestField = 10_000;

// Findings of the framework's own markup, by rule: which nodes they concern and why they stand.
const kFrameworkFindings = [
  {
    rule: 'html-has-lang',
    where: ({ page }) => page.writtenBy === 'framework',
    why: 'the page writer and the folder listing write an HTML element without a language',
  },
  {
    rule: 'document-title',
    where: ({ page }) => page.writtenBy === 'framework',
    why: 'the folder listing writes no title',
  },
  { rule: 'tabindex', where: () => true, why: "a control's tab order is written as its tabindex" },
  {
    rule: 'image-alt',
    where: ({ html }) => /TreeView_|Tp\.gif|ComboBoxDownArrow|CoolCheckBox_/.test(html),
    why: "the tree view's, the enhanced combo box's and the picture check box's own pictures carry no text",
  },
  {
    rule: 'link-name',
    where: ({ html }) => /(plus|minus)Img_|CoolCheckBoxToggle/.test(html),
    why: "the tree view's open and close links and the picture check box's link hold only a picture",
  },
  {
    rule: 'label',
    where: ({ html }) => /type="(CHECKBOX|RADIO)"/i.test(html),
    why: "the check box and the radio group write their captions beside their inputs, not as labels",
  },
  {
    rule: 'select-name',
    where: ({ html }) => html.includes('DoOrderedListClick'),
    why: "the ordered list box's caption names its table, not the list inside",
  },
];

// The pages: how to reach each in a fresh context (answering the page, its start-up code run), and who writes its
// HTML element (the framework's page writer, or a template of the demonstration).
const fromMain = (...buttons) => async (context) => {
  const { page } = await openMainPage(context);
  for (const button of buttons) await submitBy(page, page.locator(`#${button}`));
  return page;
};
const atPath = (path, { form = false } = {}) => async (context) => {
  const page = await context.newPage();
  page.setDefaultTimeout(kStepTimeoutMs);
  const reply = await page.goto(new URL(path, baseURL()).href);
  assert.equal(reply.status(), 200, path);
  if (form) await settled(page);
  return page;
};
const kPages = [
  { name: 'the to-do list', open: fromMain(), writtenBy: 'framework' },
  { name: 'the about form', open: fromMain('ABOUTBUTTON'), writtenBy: 'framework' },
  { name: 'the attach form', open: fromMain('ABOUTBUTTON', 'ATTACHBUTTON'), writtenBy: 'framework' },
  { name: 'the planner', open: fromMain('PLANNERBUTTON'), writtenBy: 'framework' },
  { name: 'the layout form', open: fromMain('LAYOUTBUTTON'), writtenBy: 'template' },
  { name: 'the task board', open: fromMain('BOARDBUTTON'), writtenBy: 'framework' },
  { name: 'the data form', open: fromMain('DATABUTTON'), writtenBy: 'framework' },
  { name: 'the data form editing', open: fromMain('DATABUTTON', 'EDITBUTTON'), writtenBy: 'framework' },
  { name: 'the protected form', open: atPath('protected/', { form: true }), writtenBy: 'framework', signIn: true },
  { name: 'the news page', open: atPath('news/index.html'), writtenBy: 'template' },
  { name: 'a news article', open: atPath('news/2024-08-02-feeds.html'), writtenBy: 'template' },
  { name: 'the listed folder', open: atPath('listed/'), writtenBy: 'framework' },
];

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// The serious and critical findings of axe-core on the page, one line per rule and node, without those of the
// framework's own markup.
async function demoFindings(page, entry) {
  await page.addScriptTag({ path: kAxeScript });
  const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  const lines = [];
  for (const violation of violations.filter((found) => kReported.has(found.impact))) {
    const excused = kFrameworkFindings.filter((finding) => finding.rule === violation.id);
    for (const node of violation.nodes) {
      if (excused.some((finding) => finding.where({ page: entry, html: node.html }))) continue;
      lines.push(`${violation.impact} ${violation.id} (${violation.help}): ${node.target.join(' ')}`);
    }
  }
  return lines;
}

// The text fields of the page whose maximum length is missing or no limit.
async function unlimitedFields(page) {
  return page.evaluate((longest) => {
    const kinds = 'input:not([type]), input[type="text" i], input[type="password" i], textarea';
    const fields = document.querySelectorAll(kinds);
    return [...fields]
      .filter((field) => !(field.maxLength > 0 && field.maxLength <= longest))
      .map((field) => `${field.id || field.name}: ${field.getAttribute('maxlength') ?? 'none'}`);
  }, kLongestField);
}

describe('every page of the demonstration', () => {
  for (const entry of kPages) {
    test(`${entry.name}: no serious or critical accessibility finding of its own, a limit on every text field`, kGuard,
      async () => {
        const credentials = entry.signIn
          ? { httpCredentials: { username: 'demo', password: process.env.KORVELLA_DEMO_PASSWORD ?? '' } }
          : {};
        const context = await browser.newContext(credentials);
        try {
          const errors = [];
          context.on('weberror', (error) => errors.push(error.error().message));
          context.on('console', (message) => message.type() === 'error' && errors.push(`console: ${message.text()}`));
          const page = await entry.open(context);
          assert.deepEqual(await demoFindings(page, entry), []);
          assert.deepEqual(await unlimitedFields(page), []);
          assert.deepEqual(errors, [], 'no page error and no console error');
        } finally {
          await context.close();
        }
      });
  }
});
