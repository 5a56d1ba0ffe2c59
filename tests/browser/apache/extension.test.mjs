// The demonstration application as an Apache httpd module (tests/apache/run serves it at "/app" and "/my app"),
// request by request over plain HTTP: the authenticator's and the server's own Basic authentication, a session start
// with its size probe, built-in, files-folder and content files, the content folder's index redirect, the time-out
// reply, the server's own request fields, the stand-alone host's body limits, Apache's own files below the
// application's path where its location does not hold, and a second application's module, which the server must not
// start.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { describe, test } from 'node:test';

import { baseURL, kTestTimeoutMs } from '../lib/chromium.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kVersion = '11.0.64';
const kAgent = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';
const kUser = 'demo';
const kPassword = process.env.KORVELLA_DEMO_PASSWORD ?? '';
const kCredentials = `Basic ${Buffer.from(`${kUser}:${kPassword}`).toString('base64')}`;
const kAppCookie = 'Korvella_KorvellaDemo';

// "/app/..." of the module's own location.
const url = (path) => new URL(path, baseURL()).href;
const scriptName = () => new URL(baseURL()).pathname.replace(/\/$/, '');

// A browser of its own: a cookie jar, credentials unless told otherwise, no redirect followed; its paths are below
// the location at base ("/app/" unless told otherwise).
class Browser {
  constructor({ credentials = kCredentials, base = baseURL() } = {}) {
    this.cookies = new Map();
    this.credentials = credentials;
    this.base = base;
  }

  async request(path, { method = 'GET', body, headers = {} } = {}) {
    const sent = { 'User-Agent': kAgent, ...headers };
    if (this.credentials) sent.Authorization = this.credentials;
    if (this.cookies.size > 0) sent.Cookie = [...this.cookies].map(([name, value]) => `${name}=${value}`).join('; ');
    const response = await fetch(new URL(path, this.base).href, { method, body, headers: sent, redirect: 'manual' });
    for (const line of response.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const at = pair.indexOf('=');
      this.cookies.set(pair.slice(0, at), pair.slice(at + 1));
    }
    return { response, text: await response.text() };
  }

  // A session's start (at APath) and its size-probe post, as a browser sends them: the start form's page.
  async start(path = '$/start') {
    const probe = await this.request(path);
    assert.equal(probe.response.status, 200);
    const fields = new URLSearchParams(hiddenFields(probe.text));
    fields.set('KV_width', '800');
    fields.set('KV_height', '600');
    const action = /<form method=post action="([^"]*)"/.exec(probe.text)[1];
    const page = await this.request(new URL(action, this.base).href, { method: 'POST', body: fields });
    return { probe, page };
  }
}

function hiddenFields(html) {
  const fields = [];
  for (const match of html.matchAll(/<input type=hidden name="([^"]+)"(?: value="([^"]*)")?>/g))
    fields.push([match[1], match[2] ?? '']);
  return fields;
}

describe('authentication', () => {
  test('the authenticator asks a browser without credentials for them, with the application as realm', kGuard, async () => {
    const { response, text } = await new Browser({ credentials: null }).request('$/start');
    assert.equal(response.status, 401);
    assert.equal(response.headers.get('www-authenticate'), 'Basic realm="KorvellaDemo"');
    assert.match(text, /Authentication Failed\./);
    // "Auth_User" is the server's own field (the user Apache authenticated): a header of that name names nobody.
    const claimed = await new Browser({ credentials: null }).request('$/start', { headers: { Auth_User: kUser } });
    assert.equal(claimed.response.status, 401);
  });

  test("the server's own authentication guards the protected form; its credentials reach the authenticator", kGuard, async () => {
    assert.notEqual(kPassword, '', 'tests/apache/run gives the demonstration a password');
    const refused = await new Browser({ credentials: null }).request('protected/');
    assert.equal(refused.response.status, 401);
    assert.equal(refused.response.headers.get('www-authenticate'), 'Basic realm="Apache httpd"', "Apache's own");
    const wrong = `Basic ${Buffer.from(`${kUser}:${kPassword}x`).toString('base64')}`;
    assert.equal((await new Browser({ credentials: wrong }).request('protected/')).response.status, 401);
    const browser = new Browser();
    const { page } = await browser.start('protected/');
    assert.equal(page.response.status, 200);
    assert.match(page.text, /Signed in as demo/);
  });
});

describe('sessions', () => {
  test('a start answers the size probe posting below the script name, whose post renders the main form', kGuard, async () => {
    const browser = new Browser();
    const { probe, page } = await browser.start();
    assert.match(probe.text, new RegExp(`<form method=post action="${scriptName()}/"`));
    assert.ok(browser.cookies.get(kAppCookie), 'the session cookie');
    assert.equal(page.response.status, 200);
    assert.match(page.text, /Korvella demo/);
    assert.match(page.text, new RegExp(`action="${scriptName()}/\\$"`), 'the page posts to the application');
    assert.match(page.text, new RegExp(`src="${scriptName()}/\\$/js/KVCommon\\.js_${kVersion}"`), 'scripts below it');
  });

  test('a post of a session the server no longer knows executes nothing and offers a new start below the script name', kGuard, async () => {
    const browser = new Browser();
    browser.cookies.set(kAppCookie, 'nosuchsession0000000000000000_3');
    browser.cookies.set('KV_CustomTrackID', 'nosuchsession0000000000000000');
    browser.cookies.set('KV_CookieCheck_', 'Enabled');
    const { response, text } = await browser.request('$', {
      method: 'POST',
      body: new URLSearchParams({ KV_TrackID_: '3', KV_FormName: 'DemoMainForm', TASKEDIT: 'never' }),
    });
    // With credentials given, the cookies of a session that is gone are forgotten, so the post meets the cookie
    // check: the error page, whose link starts the application again.
    assert.equal(response.status, 200);
    assert.match(text, new RegExp(`href=\\\\"${scriptName()}/\\$/start\\\\"`));
    assert.equal(browser.cookies.get('KV_CustomTrackID'), 'nosuchsession0000000000000000', 'no session was made');
  });

  test('a location whose path holds a blank starts a session, whose pages name the path as a URL writes it', kGuard, async () => {
    const base = new URL('/my%20app/', baseURL()).href;
    const browser = new Browser({ base });
    const { probe, page } = await browser.start();
    assert.match(probe.text, /<form method=post action="\/my%20app\/"/);
    assert.equal(page.response.status, 200);
    assert.match(page.text, /Korvella demo/);
    assert.match(page.text, /action="\/my%20app\/\$"/, 'the page posts to the application below the same path');
  });

  // A ping reads no session id and looks up no session: it makes none, sets no cookie of a live one, and does not
  // report one the server does not know as timed out.
  test('ping answers empty and touches no session', kGuard, async () => {
    const live = new Browser();
    await live.start();
    const unknown = new Browser();
    unknown.cookies.set(kAppCookie, 'nosuchsession0000000000000000_3');
    unknown.cookies.set('KV_CustomTrackID', 'nosuchsession0000000000000000');
    unknown.cookies.set('KV_CookieCheck_', 'Enabled');
    for (const [what, browser] of [['no session', new Browser()], ['a live session', live], ['an unknown session', unknown]]) {
      const { response, text } = await browser.request('$/ping');
      assert.equal(response.status, 200, what);
      assert.equal(text, '', what);
      assert.deepEqual(response.headers.getSetCookie(), [], `${what}: no cookie is set`);
    }
  });
});

describe('files', () => {
  test('a built-in script is served, and again as not modified since its Last-Modified', kGuard, async () => {
    const browser = new Browser();
    const first = await browser.request(`$/js/KVCommon.js_${kVersion}`);
    assert.equal(first.response.status, 200);
    assert.match(first.response.headers.get('content-type'), /javascript/);
    assert.equal(first.response.headers.get('x-content-type-options'), 'nosniff');
    const modified = first.response.headers.get('last-modified');
    const again = await browser.request(`$/js/KVCommon.js_${kVersion}`, { headers: { 'If-Modified-Since': modified } });
    assert.equal(again.response.status, 304);
  });

  test('a file of the files folder is served by the files command and by its path', kGuard, async () => {
    for (const path of ['$/files/docs/readme.txt', 'docs/readme.txt']) {
      const { response, text } = await new Browser().request(path);
      assert.equal(response.status, 200, path);
      assert.equal(text, 'served from the files folder\n', path);
    }
    assert.equal((await new Browser().request('$/files/docs/none.txt')).response.status, 404);
  });

  test('a content page comes through its template, its links below the script name', kGuard, async () => {
    const { response, text } = await new Browser().request('news/index.html');
    assert.equal(response.status, 200);
    assert.match(response.headers.get('content-type'), /^text\/html/);
    assert.match(text, new RegExp(`href='${scriptName()}/news/2024-05-01-first-steps\\.html'`), 'entries');
    assert.match(text, new RegExp(`<a href="${scriptName()}/news">News</a>`), 'breadcrumbs');
    assert.match(text, new RegExp(`href="http://[^"/]+${scriptName()}/news/index\\.rss\\?`), 'the feed, its path once');
  });

  test("a content folder's address without its index page is redirected to it", kGuard, async () => {
    const { response } = await new Browser().request('news/');
    assert.equal(response.status, 302);
    assert.equal(response.headers.get('location'), `${scriptName()}/news/index.html`);
  });
});

// A request whose head is sent alone, for the limits that answer before the body comes.
function headOnly(path, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request(url(path), { method: 'POST', headers: { Authorization: kCredentials, ...headers } });
    request.on('response', (response) => {
      response.resume();
      resolve(response.statusCode);
      request.destroy();
    });
    request.on('error', reject);
    request.flushHeaders();
  });
}

// A request of Apache's own files: PATH on the server's address, with the Host header HOST when given.
function serverGet(path, host) {
  return new Promise((resolve, reject) => {
    const headers = host ? { Host: host } : {};
    const request = http.get(new URL(path, baseURL()), { headers }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => {
        text += chunk;
      });
      response.on('end', () => resolve({ status: response.statusCode, text }));
    });
    request.on('error', reject);
  });
}

describe("Apache's own files below the application's path", () => {
  test('are found by the server where the application does not answer: another virtual host, a location that turns it off', kGuard, async () => {
    const cases = [
      { host: undefined, path: '/app/static/note.txt', status: 200, text: 'a note of the server\n' },
      { host: 'other.test', path: '/app/note.txt', status: 200, text: 'a note of the other host\n' },
      { host: 'other.test', path: '/app/private/note.txt', status: 403, text: undefined },
    ];
    for (const c of cases) {
      const { status, text } = await serverGet(c.path, c.host);
      const shown = `${c.host ?? 'the server'} ${c.path}`;
      assert.equal(status, c.status, shown);
      if (c.text !== undefined) assert.equal(text, c.text, shown);
    }
    // The application still answers below its own location.
    assert.equal((await new Browser().request('$/ping')).response.status, 200);
  });
});

describe('a second application module', () => {
  test('is not started: the error log says why, and the application of the first answers at every location', kGuard, async () => {
    const log = readFileSync(process.env.KORVELLA_APACHE_ERROR_LOG, 'utf8');
    assert.match(log, /korvella: \S*\/mod_korvella_rating\.so is not started: an Apache server runs one Korvella application, and \S*\/mod_korvella_demo\.so, loaded before it, is that application/);
    assert.doesNotMatch(log, /TRatingController/, 'nothing of the second application ran');
    const browser = new Browser({ base: new URL('/second/', baseURL()).href });
    const { probe, page } = await browser.start();
    assert.match(probe.text, /<form method=post action="\/second\/"/);
    assert.match(page.text, /Korvella demo/);
  });
});

describe("the server's fields and the host's limits", () => {
  test('a client\'s "HTTPS" header does not make a plain request secure', kGuard, async () => {
    const browser = new Browser();
    const { page } = await browser.start();
    assert.equal(page.response.status, 200);
    // A plain request's replies that are not to be cached say so to every cache (a request over TLS would not).
    const { response } = await browser.request('$/ping', { headers: { HTTPS: 'on' } });
    assert.equal(response.headers.get('pragma'), 'no-cache');
  });

  test('a body its road takes none of is refused before it is read', kGuard, async () => {
    const announced = String(10 * 1024 * 1024);
    const cases = [
      { path: '$/ping', type: 'application/x-www-form-urlencoded', status: 413 },
      { path: `$/js/KVCommon.js_${kVersion}`, type: 'application/x-www-form-urlencoded', status: 413 },
      { path: '$/callback?callback=DONEBUTTON.DoOnAsyncClick', type: 'multipart/form-data; boundary=x', status: 415 },
    ];
    for (const c of cases)
      assert.equal(await headOnly(c.path, { 'Content-Type': c.type, 'Content-Length': announced }), c.status, c.path);
  });

  test('a body over the largest a form post may have is refused before it is read', kGuard, async () => {
    assert.equal(await headOnly('$', { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': String(17 * 1024 * 1024) }), 413);
    assert.equal(await headOnly('$/upload/', { 'Content-Type': 'multipart/form-data; boundary=x', 'Content-Length': String(257 * 1024 * 1024) }), 413);
  });
});
