// Fixture pages for the tests of the browser scripts: a fake server on a fixed origin, answered inside the browser
// through request routing. It serves the fixture pages of tests/browser/fixtures with the framework's scripts from
// Lib/resources/js under their versioned URLs, records every other request (callbacks, submits, size reports) and
// answers them with what the test gives, at once or when the test releases them. Every page error and console error
// is collected; a test fails on any it did not expect.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { kStepTimeoutMs } from './chromium.mjs';

export const kOrigin = 'http://korvella.test';
export const kVersion = '11.0.64';
export const kToken = 'tok+en/=&#é';

const kHere = dirname(fileURLToPath(import.meta.url));
const kScriptFolder = join(kHere, '..', '..', '..', 'Lib', 'resources', 'js');
const kFixtureFolder = join(kHere, '..', 'fixtures');

// The per-browser script each page kind loads.
export const kBrowserScripts = { gecko: 'KVGecko.js', explorer: 'KVExplorer.js', opera: 'KVOpera.js' };

// A transparent picture of one pixel, for the loading image.
const kGif = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');

const kScriptTag = (name) => `<script type="text/javascript" src="/$/js/${name}_${kVersion}"></script>`;

// The pieces of a page that every page has, by the marker a fixture writes for them: "<!--KV_HEAD-->" (the debug
// flag and the pre-script), "<!--KV_GLOBALS track-->" (the page globals), "<!--KV_SCRIPTS-->" (the script files
// with the per-browser script of the page's browser kind) and "<!--KV_FIELDS form track-->" (the page form's own
// hidden fields, with the proof of origin).
const kPagePieces = {
  KV_HEAD: () =>
    `<script type="text/javascript">\r\n  var KVDEBUG = false;</script>\r\n${kScriptTag('KVPreScript.js')}`,
  KV_GLOBALS: (kind, track) =>
    [
      'function FormDefaultSubmit()\r\n{return false;}',
      'var GIsPartialUpdate=false;',
      'var GOnResizetimeout=1000;',
      'var GURLBase="/$";',
      'var GAppID="demo";',
      `var GTrackID=${track};`,
      'function KVTop(){return window;}',
      'var GActiveControl = null;',
    ].join('\r\n'),
  KV_SCRIPTS: (kind) => ['KVCommon.js', 'KVCL.js', 'KVAjax.js', kBrowserScripts[kind]].map(kScriptTag).join('\r\n'),
  KV_FIELDS: (kind, form, track) =>
    [
      '<input type="HIDDEN" name="KV_Action">',
      '<input type="HIDDEN" name="KV_ActionParam">',
      `<input type="HIDDEN" name="KV_FormName" value="${form}">`,
      `<input type="HIDDEN" name="KV_FormClass" value="T${form}">`,
      '<input type="HIDDEN" name="KV_width">',
      '<input type="HIDDEN" name="KV_height">',
      `<input type="HIDDEN" name="KV_TrackID_" value="${track}">`,
      '<input type="HIDDEN" name="KV_Token" value="tok+en/=&amp;#&#233;">',
    ].join('\r\n'),
};

// The whole callback reply as the server writes it: declaration, then "response" with "update", "execute" and the
// "submit" elements, each item on a line of its own. UPDATES are the "control" elements as XML text, SCRIPTS the
// texts of the "literal" elements (XML-escaped by the caller).
export function callbackReply({ updates = [], scripts = [], submit } = {}) {
  const literals = scripts.map((script) => `\r\n    <literal>${script}</literal>`).join('');
  const items = updates.map((update) => `\r\n    ${update}`).join('');
  const submitElement = submit === undefined ? '' : `\r\n  <submit>${submit}</submit>`;
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><response>' +
    `\r\n  <update>${items}</update>\r\n  <execute>${literals}</execute>${submitElement}</response>`
  );
}

// One request the page sent to the fake server.
class Exchange {
  constructor(route) {
    const request = route.request();
    this.route = route;
    this.method = request.method();
    this.url = new URL(request.url());
    this.body = request.postData() ?? '';
    this.answered = false;
  }

  get path() {
    return this.url.pathname;
  }

  get query() {
    return this.url.searchParams;
  }

  get form() {
    return new URLSearchParams(this.body);
  }

  // The query string as sent, "?" left out.
  get rawQuery() {
    return this.url.search.slice(1);
  }

  async answer(reply) {
    if (this.answered) throw new Error(`${this.url} was answered already`);
    this.answered = true;
    const { status = 200, body = '', contentType = 'text/xml; charset=utf-8' } =
      typeof reply === 'string' ? { body: reply } : reply;
    await this.route.fulfill({ status, body, contentType });
  }
}

class FakeServer {
  constructor(browserKind) {
    this.browserKind = browserKind;
    this.exchanges = [];
    this.waiters = [];
    // Answers by path; a path without one is held until the test answers it.
    this.responders = new Map();
  }

  respond(path, responder) {
    this.responders.set(path, responder);
  }

  async handle(route) {
    const url = new URL(route.request().url());
    const script = /^\/\$\/js\/(\w+\.js)_(.*)$/.exec(url.pathname);
    if (script) {
      if (script[2] !== kVersion) return route.fulfill({ status: 404, body: 'unknown version' });
      return this.serveFile(route, join(kScriptFolder, script[1]), 'text/javascript');
    }
    if (url.pathname.startsWith('/fixtures/')) return this.serveFixture(route, url.pathname.slice('/fixtures/'.length));
    if (url.pathname === '/$/gfx/loading.gif')
      return route.fulfill({ status: 200, body: kGif, contentType: 'image/gif' });
    if (url.pathname === '/favicon.ico') return route.fulfill({ status: 204 });
    const exchange = new Exchange(route);
    this.exchanges.push(exchange);
    this.waiters = this.waiters.filter((waiter) => !waiter(exchange));
    const responder = this.responders.get(url.pathname);
    if (responder) await exchange.answer(await responder(exchange));
  }

  async serveFile(route, file, contentType) {
    try {
      await route.fulfill({ status: 200, body: await readFile(file), contentType });
    } catch (error) {
      await route.fulfill({ status: 404, body: String(error) });
    }
  }

  // A fixture page is written the way the form writes pages; the pieces every page has are filled in where the
  // fixture marks them (see kPagePieces).
  async serveFixture(route, name) {
    if (!/^[\w-]+\.html$/.test(name)) return route.fulfill({ status: 404, body: 'no such fixture' });
    let page = await readFile(join(kFixtureFolder, name), 'utf8');
    for (const [marker, piece] of Object.entries(kPagePieces)) {
      const fill = (_, args) => piece(this.browserKind, ...args.split(' ').filter(Boolean));
      page = page.replace(new RegExp(`<!--${marker}(.*?)-->`), fill);
    }
    await route.fulfill({ status: 200, body: page, contentType: 'text/html; charset=utf-8' });
  }

  // Requests to PATH so far.
  sent(path) {
    return this.exchanges.filter((exchange) => exchange.path === path);
  }

  // The next request to PATH that has not been waited for yet, once the page has sent it.
  next(path) {
    const taken = (this.taken ??= new Set());
    const ready = this.exchanges.find((exchange) => exchange.path === path && !taken.has(exchange));
    if (ready) {
      taken.add(ready);
      return Promise.resolve(ready);
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no request to ${path} arrived`)), kStepTimeoutMs);
      this.waiters.push((exchange) => {
        if (exchange.path !== path || taken.has(exchange)) return false;
        taken.add(exchange);
        clearTimeout(timer);
        resolve(exchange);
        return true;
      });
    });
  }
}

// Opens the fixture NAME in a new browser context and runs BODY with { page, server, problems }. Options: viewport,
// browser ('gecko', 'explorer' or 'opera': the per-browser script loaded), clock (install the fake clock before the
// page loads), before (run with the page before it loads). Page errors and console errors fail the test unless
// BODY took them out of `problems` (see takeProblems).
export async function withFixture(browser, name, options, body) {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 800, height: 600 } });
  let page;
  try {
    page = await context.newPage();
    page.setDefaultTimeout(kStepTimeoutMs);
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    });
    const server = new FakeServer(options.browser ?? 'gecko');
    await page.route(`${kOrigin}/**`, (route) => server.handle(route));
    if (options.clock) await page.clock.install({ time: options.clock });
    if (options.before) await options.before(page, server);
    await page.goto(`${kOrigin}/fixtures/${name}`);
    await body({ page, server, problems });
    assert.deepEqual(problems, [], 'the page reported no errors');
  } finally {
    // Requests still held, or answered while the page goes away, must not keep the context open.
    await page?.unrouteAll({ behavior: 'ignoreErrors' });
    await context.close();
  }
}

// Takes the problems matching PATTERN out of the list, so that they do not fail the test; answers how many. It first
// waits until at least AT_LEAST have been reported (page errors arrive on their own time).
export async function takeProblems(problems, pattern, atLeast = 1) {
  const deadline = Date.now() + kStepTimeoutMs;
  const matching = () => problems.filter((problem) => pattern.test(problem)).length;
  while (matching() < atLeast && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
  const kept = problems.filter((problem) => !pattern.test(problem));
  const taken = problems.length - kept.length;
  problems.splice(0, problems.length, ...kept);
  return taken;
}

// Polls CONDITION in the page until it holds; the page's own timers may be faked, so the polling is done from here.
export async function waitInPage(page, condition, argument, what = 'the page to reach the expected state') {
  const deadline = Date.now() + kStepTimeoutMs;
  for (;;) {
    if (await page.evaluate(condition, argument)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Stops the page's fake clock AHEAD milliseconds after the time the page shows now, running every timer due until
// then (the page's start-up ones, say). The clock runs on its own until stopped, however long loading took, so the
// moment is taken from the page rather than from the time the clock was installed at; answers that moment.
export async function pauseClock(page, ahead) {
  for (;;) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + ahead);
      return now + ahead;
    } catch (error) {
      // The clock went past the moment between reading and stopping it (a very busy machine): read it again.
      if (!/to the past/.test(error.message)) throw error;
    }
  }
}
