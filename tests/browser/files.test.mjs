// The runtime's own files and message pages in a real browser: the built-in scripts and images answer with their
// types and decode, and an error page shows the message it carries as text, whatever markup or quotes it holds.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kStepTimeoutMs, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kVersion = '11.0.64';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

async function withPage(body) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(kStepTimeoutMs);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    return await body(page, errors);
  } finally {
    await context.close();
  }
}

describe('built-in files', () => {
  test('scripts and images answer with their types, images decode', kGuard, () =>
    withPage(async (page) => {
      const icon = await page.goto(new URL('favicon.ico', baseURL()).href);
      assert.equal(icon.headers()['content-type'], 'image/x-icon', 'the icon is shown, not downloaded');
      for (const script of ['KVCommon', 'KVAjax', 'KVCL', 'KVPreScript', 'KVGecko']) {
        const response = await page.request.get(new URL(`$/js/${script}.js_${kVersion}`, baseURL()).href);
        assert.equal(response.status(), 200, script);
        assert.match(response.headers()['content-type'], /javascript/, script);
        // A versioned script never changes under its name.
        assert.equal(response.headers()['cache-control'], 'public, max-age=31536000, immutable', script);
      }
      for (const image of ['Tp.gif', 'loading.gif', 'LogoKorvella', 'LogoHolvex']) {
        const url = new URL(`$/gfx/${image}`, baseURL()).href;
        const response = await page.request.get(url);
        assert.equal(response.status(), 200, image);
        assert.equal(response.headers()['content-type'], 'image/gif', image);
        const width = await page.evaluate(
          (src) =>
            new Promise((resolve) => {
              const img = new Image();
              img.onload = () => resolve(img.naturalWidth);
              img.onerror = () => resolve(0);
              img.src = src;
            }),
          url,
        );
        assert.ok(width > 0, `${image} decodes`);
      }
    }));
});

describe('message pages', () => {
  test('an error page shows no request data, and nothing of an injected command word as markup', kGuard, () =>
    withPage(async (page, errors) => {
      const word = `<b>X'"Y<i><!--`;
      const response = await page.goto(new URL(`$/${encodeURIComponent(word)}`, baseURL()).href);
      assert.equal(response.status(), 500);
      const shown = await page.locator('#KVErrorMessage').innerText();
      assert.equal(shown, 'Unrecognized Command');
      assert.equal(await page.locator('#KVErrorMessage b, #KVErrorMessage i').count(), 0, 'no markup became an element');
      assert.deepEqual(errors, []);
    }));
});
