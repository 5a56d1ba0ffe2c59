// The demonstration application's content pages in a real browser: a page of the content folder in its template,
// with the footer fragment, the list of articles, the breadcrumb and the alternate link to its feed; the feed
// itself, its items dated by their articles; a page and a feed that do not exist, and a feed's address with a
// paging number that is none.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { baseURL, kStepTimeoutMs, kTestTimeoutMs, launchChromium } from './lib/chromium.mjs';

const kGuard = { timeout: kTestTimeoutMs };
const kNewsPage = 'news/index.html';
const kArticles = ['Feeds', 'Templates and fragments', 'Content pages', 'First steps'];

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
    return await body(page);
  } finally {
    await context.close();
  }
}

describe('content pages', () => {
  test('a page comes in its template with the fragment, the list and the feed link', kGuard, () =>
    withPage(async (page) => {
      const response = await page.goto(new URL(kNewsPage, baseURL()).href);
      assert.equal(response.status(), 200);
      assert.equal(await page.title(), 'News - Korvella demo');
      assert.deepEqual(await page.locator('nav.breadcrumb a').allInnerTexts(), ['Home', 'News']);
      assert.deepEqual(await page.locator('main li a').allInnerTexts(), kArticles);
      assert.match(await page.locator('footer').innerText(), /Pages are made from files on every request\./);
      assert.match(await page.locator('main').innerText(), /edited by The Korvella team/);
      const feed = await page.locator('link[rel="alternate"]').getAttribute('href');
      assert.equal(feed, new URL('news/index.rss?RSS.ID=News&RSS.MaxItems=10', baseURL()).href);

      // An article of the list is a page in the same template.
      await Promise.all([page.waitForNavigation(), page.locator('main li a', { hasText: 'Feeds' }).click()]);
      assert.equal(await page.title(), 'Feeds - Korvella demo');
      assert.deepEqual(await page.locator('nav.breadcrumb a').allInnerTexts(), ['Home', 'News']);
    }));

  test('the feed lists the articles as RSS 2.0', kGuard, () =>
    withPage(async (page) => {
      await page.goto(new URL(kNewsPage, baseURL()).href);
      const feed = await page.evaluate(async () => {
        const href = document.querySelector('link[rel="alternate"]').href;
        const reply = await fetch(href);
        const xml = new DOMParser().parseFromString(await reply.text(), 'application/xml');
        return {
          type: reply.headers.get('content-type'),
          version: xml.documentElement.getAttribute('version'),
          title: xml.querySelector('channel > title').textContent,
          items: [...xml.querySelectorAll('item > title')].map((node) => node.textContent),
          dates: [...xml.querySelectorAll('item > pubDate')].map((node) => node.textContent),
          links: [...xml.querySelectorAll('item > link')].map((node) => node.textContent),
        };
      });
      assert.equal(feed.type, 'application/rss+xml; charset=utf-8');
      assert.equal(feed.version, '2.0');
      assert.equal(feed.title, 'Korvella news');
      assert.deepEqual(feed.items, kArticles);
      for (const date of feed.dates) assert.match(date, /^\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2} GMT$/);
      // Each article is dated the day its name carries, not the day the demonstration was built.
      const days = feed.dates.map((date) => new Date(date).toISOString().slice(0, 10));
      const named = feed.links.map((link) => /\/news\/(\d{4}-\d{2}-\d{2})-/.exec(link)?.[1]);
      assert.deepEqual(days, named);
    }));

  // Feed readers, crawlers and command-line clients are no browsers the application serves sessions to: the content
  // is theirs all the same, without a session.
  test('a feed reader and a crawler get the feed and the page without a session', kGuard, async () => {
    const agents = ['curl/8.5.0', 'Feedly/1.0 (+http://www.feedly.com/fetcher.html)', 'Googlebot/2.1'];
    for (const agent of agents) {
      for (const path of [kNewsPage, 'news/index.rss?RSS.ID=News&RSS.MaxItems=10']) {
        const reply = await fetch(new URL(path, baseURL()), { headers: { 'User-Agent': agent } });
        const text = await reply.text();
        assert.equal(reply.status, 200, `${agent} ${path}`);
        assert.equal(reply.headers.get('set-cookie'), null, 'no session was started');
        assert.doesNotMatch(text, /Unknown browser type/);
        assert.match(text, path.includes('.rss') ? /<rss[ >]/ : /<title>News - Korvella demo<\/title>/);
      }
    }
  });

  // The empty 404 reply is asked for by the page's own script: a navigation to it shows no page to test.
  test('a page that does not exist answers 404', kGuard, () =>
    withPage(async (page) => {
      await page.goto(new URL(kNewsPage, baseURL()).href);
      const status = await page.evaluate(async () => (await fetch('missing.html')).status);
      assert.equal(status, 404);
    }));

  // A feed reader follows addresses that people edit: a mistake in one is the address's, not the server's.
  test('a feed that does not exist is not found, and a paging number that is none is a bad request', kGuard, () =>
    withPage(async (page) => {
      await page.goto(new URL(kNewsPage, baseURL()).href);
      const cases = {
        'index.rss?RSS.ID=News&RSS.MaxItems=10': 200,
        'index.rss?RSS.ID=news': 404,
        'missing.rss': 404,
        'index.rss?RSS.ID=News&RSS.MaxItems=abc': 400,
        'index.rss?RSS.ID=News&RSS.MaxItems=10&RSS.Page=x': 400,
        'index.rss?RSS.ID=News&RSS.MaxItems=99999999999999999999': 400,
      };
      const statuses = await page.evaluate(async (paths) => {
        const result = {};
        for (const path of paths) result[path] = (await fetch(path)).status;
        return result;
      }, Object.keys(cases));
      assert.deepEqual(statuses, cases);
    }));
});
