// What the browser tests know of the demonstration application's main page: how to reach it from a fresh browser
// context, what it shows, and how to submit it.
import assert from 'node:assert/strict';

import { baseURL, kStepTimeoutMs } from './chromium.mjs';

export const kSessionCookie = 'KV_CustomTrackID';
export const kAppCookie = 'Korvella_KorvellaDemo';
export const kMainHeading = 'Korvella demo';

// Opens "/" (of the application under test, or of AURL) in a new page of the context and waits, touching nothing,
// until the main form's page is there. Answers the page and the posts it sent (path and body), so that a test can tell
// what the size probe sent.
export { waitForMainPage };

export async function openMainPage(context, url = baseURL()) {
  const page = await context.newPage();
  page.setDefaultTimeout(kStepTimeoutMs);
  const posts = [];
  page.on('request', (request) => {
    if (request.method() !== 'POST') return;
    posts.push({ path: new URL(request.url()).pathname, body: request.postData() ?? '' });
  });
  await page.goto(url);
  await waitForMainPage(page);
  return { page, posts };
}

// Waits for the main page (its heading label, and the page's start-up code run); a page that never becomes it (an
// error page, say) is quoted in the failure.
async function waitForMainPage(page) {
  try {
    await page.locator('#HEADINGLABEL', { hasText: kMainHeading }).waitFor();
    await page.waitForFunction(() => typeof TASKEDITKVCL == 'object' && TASKEDITKVCL != null);
    // The page reports the window it was laid out in once it has loaded; a submit meanwhile would be refused.
    await page.waitForFunction(() => performance.timing.loadEventEnd > 0 && !kvSizeReportTimer && !GSubmitting);
  } catch (error) {
    const shown = await page.locator('body').innerText({ timeout: 1_000 }).catch(() => '(no page)');
    throw new Error(`the main page did not appear; the browser shows: ${shown.slice(0, 400)}`, { cause: error });
  }
}

// Reads what the main page shows: session id, submit count, window size as the server received it, the to-do list
// (its lines, count and status), and the track id the page will post.
export async function readMainPage(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id)?.textContent ?? '';
    const number = (id, pattern) => {
      const match = pattern.exec(text(id));
      return match ? Number(match[1]) : NaN;
    };
    const size = /Window: (-?\d+) x (-?\d+)/.exec(text('WINDOWLABEL'));
    const trackField = document.querySelector('form[name="SubmitForm"] input[name="KV_TrackID_"]');
    return {
      session: (/Session: (\S+)/.exec(text('SESSIONLABEL')) ?? [])[1] ?? '',
      submits: number('SUBMITSLABEL', /Submits: (\d+)/),
      width: size ? Number(size[1]) : NaN,
      height: size ? Number(size[2]) : NaN,
      tasks: (document.getElementById('TASKLIST')?.innerText ?? '').split('\n').filter((line) => line !== ''),
      count: text('COUNTLABEL'),
      status: text('STATUSLABEL'),
      trackID: trackField ? Number(trackField.value) : NaN,
    };
  });
}

// Presses the page's Add button (a full submit) and waits until the page that answers it has loaded.
export async function submitMainPage(page) {
  await Promise.all([page.waitForNavigation(), page.locator('#ADDBUTTON').click()]);
  await waitForMainPage(page);
}

export async function cookieValue(context, name) {
  const cookies = await context.cookies(baseURL());
  return cookies.find((cookie) => cookie.name === name)?.value;
}

// Waits until the page's start-up code has run and no submit is under way.
export async function settled(page) {
  await page.waitForFunction(
    () => performance.timing.loadEventEnd > 0 && !GSubmitting && typeof kvSizeReportTimer != 'undefined' && !kvSizeReportTimer,
  );
}

// Clicks ALocator and waits for the page that the submit brings.
export async function submitBy(page, locator) {
  await Promise.all([page.waitForEvent('load'), locator.click()]);
  await settled(page);
}

// Runs body (page, context) on a page of a fresh context of the browser, after open has taken it from the main page
// to the form under test, and answers what body answers; fails the test on any page or console error but those the
// test expects (expectedConsoleErrors: patterns of console error texts, such as a reply the test makes fail).
export async function withDemoForm(browser, open, body, { expectedConsoleErrors = [] } = {}) {
  const context = await browser.newContext();
  try {
    const errors = [];
    const { page } = await openMainPage(context);
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() !== 'error' || expectedConsoleErrors.some((pattern) => pattern.test(message.text()))) return;
      errors.push(`console: ${message.text()}`);
    });
    await open(page);
    const result = await body(page, context);
    assert.deepEqual(errors, [], 'no page error and no console error');
    return result;
  } finally {
    await context.close();
  }
}

// Takes the main page to the data form, showing the first task.
export async function openDataForm(page) {
  await submitBy(page, page.locator('#DATABUTTON'));
  await page.locator('#POSITIONLABEL', { hasText: /^Task 1 of \d+$/ }).waitFor();
}

// The record navigator's button whose picture is named AName ("First", "Post", "Refresh" ...).
export const navigatorButton = (page, name) => page.locator(`button:has(img[alt="${name}"])`);

// Holds every callback the page sends from now on until the function this answers is called (then they go on to
// the server); page.unroute('**/callback*') lets later ones through at once.
export async function holdCallbacks(page) {
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await page.route('**/callback*', async (route) => {
    await held;
    await route.continue();
  });
  return release;
}
