// The start page as Chromium sees it through the real policy header.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser } from '../support/browser.js';

const harness = useBrowser();

test('the start page applies its nonce-carrying style and reports no policy violation', async () => {
  const { page, errors, violations, close } = await harness.open('index.html?v=0.1.0');
  try {
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, 'rgb(236, 239, 241)');
    assert.deepEqual(await violations(), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
