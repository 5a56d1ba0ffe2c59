// A session that timed out, seen from the browser: a reload of "/" leads to a session of the browser's own at once, a
// submit to the time-out reply once (the demonstration's notice) and from there to a new session; never a loop of
// redirects. The session times out between
// two sweeps: the demonstration runs with a one-minute time-out and a steady clock the test moves on
// (tests/browser/ClockedDemo.cpp), while its sweep, every minute of real time, does not come by during the test.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';

import { kStepTimeoutMs, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openMainPage, readMainPage, waitForMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };
// Past the one-minute time-out.
const kIdleSeconds = 90;

let browser;
let demo;
let demoURL;
const demoLines = [];
const lineWaiters = [];

// Resolves with the first line of the program's output (either stream) that matches APattern, from its start on.
function waitForLine(pattern) {
  const seen = demoLines.find((line) => pattern.test(line));
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no line like ${pattern} from the demonstration`)), kStepTimeoutMs);
    lineWaiters.push({ pattern, resolve: (line) => (clearTimeout(timer), resolve(line)) });
  });
}

function heard(line) {
  demoLines.push(line);
  for (let i = lineWaiters.length - 1; i >= 0; --i) {
    if (!lineWaiters[i].pattern.test(line)) continue;
    lineWaiters[i].resolve(line);
    lineWaiters.splice(i, 1);
  }
}

// The program's steady clock moves on by ASeconds; answers once it says it has.
async function letTimePass(seconds) {
  const done = waitForLine(new RegExp(`^advanced ${seconds}$`));
  demo.stdin.write(`advance ${seconds}\n`);
  await done;
  demoLines.length = 0;
}

before(async () => {
  const program = process.env.KORVELLA_CLOCKED_DEMO;
  if (!program) throw new Error('KORVELLA_CLOCKED_DEMO is not set: start the tests through tests/browser/run');
  demo = spawn(program, ['--port', '0', '--session-timeout', '1'], { stdio: ['pipe', 'pipe', 'pipe'] });
  for (const stream of [demo.stdout, demo.stderr]) createInterface({ input: stream }).on('line', heard);
  demoURL = (await waitForLine(/^Listening on http:\/\//)).match(/(http:\/\/[^/]+\/)/)[1];
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  if (demo && demo.exitCode === null) {
    demo.kill('SIGTERM');
    await once(demo, 'exit');
  }
});

// A fresh browser on the main page, counting the redirects its pages get from the application from now on.
async function userOnMainPage() {
  const context = await browser.newContext();
  const { page } = await openMainPage(context, demoURL);
  const redirects = [];
  page.on('response', (response) => {
    if (response.status() >= 300 && response.status() < 400) redirects.push(response.url());
  });
  return { context, page, redirects };
}

describe('a session that timed out', () => {
  test('a reload of "/" comes back with a new session at once, without a redirect', kGuard, async () => {
    const { context, page, redirects } = await userOnMainPage();
    try {
      const before = await readMainPage(page);
      await letTimePass(kIdleSeconds);
      await page.reload();
      await waitForMainPage(page);
      const after = await readMainPage(page);
      assert.notEqual(after.session, before.session, 'a session of its own, not the one that timed out');
      assert.deepEqual(redirects, [], 'no time-out reply and no loop for a reload');
    } finally {
      await context.close();
    }
  });

  test('a submit gets the time-out reply once, then a new session; a reload too', kGuard, async () => {
    const { context, page, redirects } = await userOnMainPage();
    try {
      const before = await readMainPage(page);
      await page.locator('#TASKEDIT').fill('Written before the time-out');
      await letTimePass(kIdleSeconds);
      // The demonstration's time-out reply sends the browser on to its notice, once; from there the user starts anew.
      await Promise.all([page.waitForNavigation(), page.locator('#ADDBUTTON').click()]);
      await page.locator('h1', { hasText: 'Your session has ended' }).waitFor();
      assert.equal(redirects.length, 1, `the time-out reply once: ${redirects.join(', ')}`);
      await Promise.all([page.waitForNavigation(), page.locator('#start-again').click()]);
      await waitForMainPage(page);
      const after = await readMainPage(page);
      assert.notEqual(after.session, before.session);
      assert.deepEqual(after.tasks, [], 'nothing of the post ran in the new session');
      redirects.length = 0;
      await letTimePass(kIdleSeconds);
      await page.reload();
      await waitForMainPage(page);
      assert.notEqual((await readMainPage(page)).session, after.session);
      assert.deepEqual(redirects, []);
    } finally {
      await context.close();
    }
  });
});
