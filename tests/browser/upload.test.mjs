// The upload control and the dynamic image on the demonstration's attachment form: a file chosen in the control's
// frame goes to the server with the page's submit, and the page that comes back names it; a picture comes back
// shown from the session's cache; the control's status poll runs while an upload is under way; a click on the
// picture reaches the server with its position; an upload that breaks off fails and the page names no file. Every
// test fails on a page error or a console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';
import { withDemoForm } from './lib/demo.mjs';

const kGuard = { timeout: kTestTimeoutMs };

// A 3 x 2 PNG picture.
const kPicture = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8DAAMFwFgA72AX73hA3ZQAAAABJRU5ErkJggg==',
  'base64',
);

// A 40 x 20 JPEG (left half red, right half blue) whose EXIF orientation says to turn it a quarter clockwise, as a
// camera held upright writes it: it is seen as 20 x 40.
const kTurnedPhoto = Buffer.from(
  '/9j/4AAQSkZJRgABAQAAAQABAAD/4QAiRXhpZgAASUkqAAgAAAABABIBAwABAAAABgAAAAAAAAD/2wBDAAMCAgMCAgMDAwMEAwME'
  + 'BQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQU'
  + 'FBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBT/wAARCAAUACgDASIAAhEBAxEB/8QAHwAAAQUBAQEB'
  + 'AQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAk'
  + 'M2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKj'
  + 'pKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAA'
  + 'AAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl'
  + '8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmq'
  + 'srO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwD50ooor8MP9Uzgfir/AMwv'
  + '/tr/AOyVwFd/8Vf+YX/21/8AZK4Cv9VPBL/kgMu/7i/+n6h/mv4v/wDJb4//ALh/+maYUUUV+5H44e+0UUV/hyf7FnA/FX/mF/8A'
  + 'bX/2SuAoor/VTwS/5IDLv+4v/p+of5r+L/8AyW+P/wC4f/pmmFFFFfuR+OH/2Q==',
  'base64',
);
const kNotAPicture = 'It is not a picture this application can show: it shows JPEG, PNG, GIF, BMP and ICO pictures.';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// A fresh context on the attachment form (main form, About, Attach a file); errors collected and checked at the end.
function withAttachForm(body, options) {
  return withDemoForm(browser, async (page) => {
    await Promise.all([page.waitForNavigation(), page.locator('#ABOUTBUTTON').click()]);
    await page.locator('#ATTACHBUTTON').waitFor();
    await Promise.all([page.waitForNavigation(), page.locator('#ATTACHBUTTON').click()]);
    await page.locator('#ATTACHEDLABEL').waitFor();
    await page.waitForFunction(() => performance.timing.loadEventEnd > 0 && !kvSizeReportTimer && !GSubmitting);
  }, (page) => body({ page }), options);
}

// The file input inside the upload control's frame, once the frame's page is there.
async function fileInput(page) {
  const frame = page.frameLocator('#ATTACHFILE');
  const input = frame.locator('input[type="file"][name="ATTACHFILE"]');
  await input.waitFor({ state: 'attached' });
  return input;
}

// Clicks Attach and waits for the upload's post and then the page's own submit to come back.
async function attach(page) {
  const upload = page.waitForResponse((response) => response.url().includes('/upload/') && response.request().method() === 'POST');
  const navigation = page.waitForNavigation();
  await page.locator('#ATTACHBUTTON').click();
  const uploaded = await upload;
  await navigation;
  await page.locator('#ATTACHEDLABEL').waitFor();
  return uploaded;
}

// The picture the page shows of the attached file, once the browser has loaded it.
async function shownPicture(page) {
  const image = page.locator('img[name="ATTACHEDIMAGE"]');
  await image.waitFor();
  await page.waitForFunction(() => document.querySelector('img[name="ATTACHEDIMAGE"]').complete);
  return image;
}

describe('the upload control', () => {
  test('a chosen file reaches the server and the page names it', kGuard, () =>
    withAttachForm(async ({ page }) => {
      assert.equal(await page.locator('#ATTACHEDLABEL').innerText(), 'No file attached');
      const input = await fileInput(page);
      await input.setInputFiles({ name: 'notes <1>.txt', mimeType: 'text/plain', buffer: Buffer.from('line one\r\nline two\r\n') });
      const uploaded = await attach(page);
      assert.equal(uploaded.status(), 200);
      assert.match(uploaded.request().headers()['content-type'], /^multipart\/form-data; boundary=/);
      assert.equal(
        await page.locator('#ATTACHEDLABEL').innerText(),
        'Attached: notes <1>.txt (20 bytes, text/plain)',
        'the name comes back as text',
      );
      assert.equal(await page.locator('img[name="ATTACHEDIMAGE"]').count(), 0, 'text is no picture');
    }));

  test('a picture comes back shown from the cache', kGuard, () =>
    withAttachForm(async ({ page }) => {
      const input = await fileInput(page);
      await input.setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: kPicture });
      await attach(page);
      assert.equal(
        await page.locator('#ATTACHEDLABEL').innerText(),
        `Attached: dot.png (${kPicture.length} bytes, image/png), a picture of 3 x 2`,
      );
      const image = await shownPicture(page);
      const shown = await image.evaluate((img) => ({ width: img.naturalWidth, height: img.naturalHeight, src: img.src }));
      assert.deepEqual([shown.width, shown.height], [3, 2], shown.src);
      assert.match(shown.src, /\/JPG[^/]*\?\d+$/);
    }));

  // Files meant as pictures in kinds the application cannot read (or wearing another kind's name) are not shown, and
  // the user is told why.
  for (const [name, mimeType, bytes] of [
    ['photo.webp', 'image/webp', Buffer.concat([Buffer.from('RIFF\x24\x00\x00\x00WEBPVP8 ', 'latin1'), Buffer.alloc(24)])],
    ['drawing.svg', 'image/svg+xml', Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>')],
    ['phone.jpg', 'image/jpeg', Buffer.concat([Buffer.from('\x00\x00\x00\x18ftypheic', 'latin1'), Buffer.alloc(24)])],
  ]) {
    test(`a ${name} the application cannot show says so`, kGuard, () =>
      withAttachForm(async ({ page }) => {
        const input = await fileInput(page);
        await input.setInputFiles({ name, mimeType, buffer: bytes });
        await attach(page);
        assert.equal(
          await page.locator('#ATTACHEDLABEL').innerText(),
          `Attached: ${name} (${bytes.length} bytes, ${mimeType}) ${kNotAPicture}`,
        );
        assert.equal(await page.locator('img[name="ATTACHEDIMAGE"]').count(), 0);
      }));
  }

  // The browser shows a camera's photo turned as its EXIF orientation says; the server's picture is turned alike, so
  // that its size (which the page names) and every point of it are the ones the user sees.
  test('a photo a camera turned is held by the server as the browser shows it', kGuard, () =>
    withAttachForm(async ({ page }) => {
      const input = await fileInput(page);
      await input.setInputFiles({ name: 'turned.jpg', mimeType: 'image/jpeg', buffer: kTurnedPhoto });
      await attach(page);
      const image = await shownPicture(page);
      const natural = await image.evaluate((img) => [img.naturalWidth, img.naturalHeight]);
      assert.deepEqual(natural, [20, 40], 'the browser turns the photo');
      assert.equal(
        await page.locator('#ATTACHEDLABEL').innerText(),
        `Attached: turned.jpg (${kTurnedPhoto.length} bytes, image/jpeg), a picture of 20 x 40`,
      );
    }));

  test('the status poll asks the server while the upload is under way', kGuard, () =>
    withAttachForm(async ({ page }) => {
      assert.equal(await page.locator('#STATUSLABEL').innerText(), 'No upload running');
      const input = await fileInput(page);
      await input.setInputFiles({ name: 'slow.txt', mimeType: 'text/plain', buffer: Buffer.from('slowly') });
      // The upload is held back until the poll has been answered, so the poll surely runs while it is under way.
      let releaseUpload;
      const uploadHeld = new Promise((resolve) => { releaseUpload = resolve; });
      await page.route((url) => url.pathname.includes('/upload/'), async (route) => {
        await uploadHeld;
        await route.continue();
      });
      const poll = page.waitForResponse((response) => response.url().includes('ATTACHFILE.DoOnStatus'));
      const uploaded = attach(page);
      const answer = await poll;
      assert.equal(answer.status(), 200);
      await page.waitForFunction(
        () => /^Upload running, status asked \d+ times$/.test(document.getElementById('STATUSLABEL').innerText));
      releaseUpload();
      await uploaded;
      assert.equal(await page.locator('#ATTACHEDLABEL').innerText(), 'Attached: slow.txt (6 bytes, text/plain)');
    }));

  test('a click on the picture reaches the server with its position', kGuard, () =>
    withAttachForm(async ({ page }) => {
      const input = await fileInput(page);
      await input.setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: kPicture });
      await attach(page);
      const image = await shownPicture(page);
      assert.equal(await page.locator('#CLICKLABEL').innerText(), 'Picture not clicked');
      await Promise.all([page.waitForNavigation(), image.click({ position: { x: 40, y: 30 } })]);
      await page.locator('#CLICKLABEL').waitFor();
      assert.equal(await page.locator('#CLICKLABEL').innerText(), 'Picture clicked at 40, 30');
    }));

  test('an upload cut off inside its file fails and lets the kept file go', kGuard, () =>
    withAttachForm(async ({ page }) => {
      const input = await fileInput(page);
      await input.setInputFiles({ name: 'first.txt', mimeType: 'text/plain', buffer: Buffer.from('first') });
      await attach(page);
      assert.match(await page.locator('#ATTACHEDLABEL').innerText(), /^Attached: first\.txt/);
      // The next upload's body reaches the server cut off inside the file, as when its sender stops half-way.
      await page.route((url) => url.pathname.includes('/upload/'), async (route) => {
        const body = route.request().postDataBuffer();
        const cut = body.indexOf('second file, ') + 'second file, '.length;
        await route.continue({ postData: body.subarray(0, cut) });
      });
      await (await fileInput(page)).setInputFiles({
        name: 'second.txt', mimeType: 'text/plain', buffer: Buffer.from('second file, never whole'),
      });
      const uploaded = await attach(page);
      assert.equal(uploaded.status(), 400);
      assert.equal(await page.locator('#ATTACHEDLABEL').innerText(), 'No file attached');
    }, { expectedConsoleErrors: [/responded with a status of 400/] }));

  test('a submit without a new file lets the kept one go', kGuard, () =>
    withAttachForm(async ({ page }) => {
      const input = await fileInput(page);
      await input.setInputFiles({ name: 'a.txt', mimeType: 'text/plain', buffer: Buffer.from('a') });
      await attach(page);
      assert.match(await page.locator('#ATTACHEDLABEL').innerText(), /^Attached: a\.txt/);
      await fileInput(page);
      await attach(page);
      assert.equal(await page.locator('#ATTACHEDLABEL').innerText(), 'No file attached');
    }));
});
