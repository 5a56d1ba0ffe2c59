// Launching the Debian headless Chromium for the browser tests, and where the application under test listens.
// The run script starts the application and passes its address and the browser in the environment.
import assert from 'node:assert/strict';

import { chromium } from 'playwright-core';

const kDefaultExecutable = '/usr/bin/chromium';

// Headless, as root, with nothing that reaches out on its own (updates, sync, QUIC probes).
const kFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Guards against a hung page or test, not measures of speed: far above what a step or a test takes on a busy
// two-core machine running the other suites beside these.
export const kStepTimeoutMs = 30_000;
export const kTestTimeoutMs = 150_000;

export function baseURL() {
  const url = process.env.KORVELLA_URL;
  if (!url) throw new Error('KORVELLA_URL is not set: start the tests through tests/browser/run');
  return url;
}

// Each launch gets a fresh profile folder of its own, which closing the browser removes; the run script points the
// temporary folder at a folder it deletes afterwards, so that nothing is left behind even after a crash.
export async function launchChromium() {
  return chromium.launch({
    executablePath: process.env.KORVELLA_CHROMIUM || kDefaultExecutable,
    headless: true,
    args: kFlags,
    timeout: kStepTimeoutMs * 3,
  });
}

// Runs body (page, context) on a page of a fresh context of the browser, opened at url, and answers what body
// answers; fails the test on any page or console error.
export async function withPageAt(browser, url, body) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(kStepTimeoutMs);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    await page.goto(url);
    const result = await body(page, context);
    assert.deepEqual(errors, [], 'no page error and no console error');
    return result;
  } finally {
    await context.close();
  }
}
