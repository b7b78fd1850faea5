// The scripted typist of the keyboard benchmarks: it presses the keys a person would and
// counts them by section; every key press counts one, a chord (Ctrl+Enter) counts one,
// and so does a character typed.
import assert from 'node:assert/strict';

export function createTypist(page) {
  const counts = [];
  let current = null;
  const typist = {
    counts,
    section(name) {
      current = { name, keys: 0, clicks: 0 };
      counts.push(current);
    },
    async press(...keys) {
      for (const key of keys) {
        await page.keyboard.press(key);
        current.keys += 1;
      }
    },
    async type(text) {
      await page.keyboard.type(text);
      current.keys += text.length;
    },
    // Types each value and confirms it with Enter, as on a business form.
    async enter(...values) {
      for (const value of values) {
        await typist.type(value);
        await typist.press('Enter');
      }
    },
    // Ctrl+Enter, to the next section's form shown.
    async nextSection(pattern) {
      await typist.press('Control+Enter');
      await page.waitForURL(pattern);
      await page.waitForSelector('form:not([hidden])');
    },
    async expectFocus(id) {
      assert.equal(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.field || ''), id);
    },
    // The keys and clicks of each section, then of the whole, the last line `title`.
    report(title) {
      for (const { name, keys, clicks } of counts) console.log(`${name}: ${keys} keys, ${clicks} clicks`);
      const total = counts.reduce((sum, entry) => ({ keys: sum.keys + entry.keys, clicks: sum.clicks + entry.clicks }), {
        keys: 0,
        clicks: 0,
      });
      console.log(`${title}: ${total.keys} keys, ${total.clicks} clicks`);
    },
  };
  return typist;
}
