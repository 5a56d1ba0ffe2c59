// Compressed replies in a real browser: the demonstration application compresses its pages, Chromium asks for them
// compressed, decodes them and shows the main form; its scripts and images stay as they were sent.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { openMainPage } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

describe('compressed pages', () => {
  test('the main page arrives gzip-encoded and decodes', kGuard, async () => {
    const context = await browser.newContext();
    try {
      const pages = [];
      context.on('response', async (response) => {
        if (response.request().resourceType() !== 'document') return;
        pages.push({
          url: response.url(),
          status: response.status(),
          encoding: (await response.allHeaders())['content-encoding'] ?? '',
          type: response.headers()['content-type'] ?? '',
        });
      });
      // openMainPage waits until the decoded main form works (its heading and its start-up code).
      await openMainPage(context);
      // The page the size report answers with is the rendered main form: that one is compressed.
      const compressed = pages.filter((entry) => entry.status === 200 && entry.encoding === 'gzip');
      assert.ok(compressed.length > 0, `a gzip page among ${JSON.stringify(pages)}`);
      // Compression adds nothing to the type: the page declares its UTF-8 once, as it does uncompressed.
      for (const entry of compressed) assert.equal(entry.type, 'text/html; charset=utf-8', 'the content type is kept as it was');
    } finally {
      await context.close();
    }
  });
});
