// FormUtils and the header home button, loaded from belmora-serve into a blank page
// under the real content security policy; and the files every page loads for the shared
// objects.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import {
  FORM_STORE_SCRIPTS,
  FORM_UTILS_SCRIPTS,
  INSPECTION_REVIEW_SCRIPTS,
  INSPECTION_UTILS_SCRIPTS,
  STORE_PATHS_SCRIPTS,
  recordDialogs,
  waitForDialogs,
} from '../support/fixtures.js';
import { repoRoot } from '../support/paths.js';
import { APP_VERSION, SET_PAGE_VERSION } from '../support/version.js';

const harness = useBrowser();
const BOOTSTRAP_SCRIPTS = FORM_STORE_SCRIPTS;
const setVersion = SET_PAGE_VERSION;

// Runs `body` in a blank page holding the scripts, which must meet no error and no policy violation.
async function inBlankPage(t, scripts, body, options = {}) {
  const opened = await withPage(t, harness.openBlank(scripts, options));
  const result = await body(opened.page, opened);
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
  return result;
}

// FormUtils and InspectionUtils are each a base file and the files that extend it: a page
// that loads the base must load every extending file right after it, or it meets a
// member missing only when it calls it. Both build on the value helpers and the store's
// paths, loaded right after the store.
test('every page that loads a shared object loads all of its files, in order, right after its base', async () => {
  const folder = path.join(repoRoot, 'src/pages');
  const pages = (await readdir(folder)).filter((name) => name.endsWith('.html'));
  const loaded = { form: [], inspection: [], review: [] };
  for (const page of pages) {
    const html = await readFile(path.join(folder, page), 'utf8');
    const scripts = [...html.matchAll(/<script src="([^"?]+)/g)].map((match) => match[1]);
    for (const [object, files] of [
      ['form', FORM_UTILS_SCRIPTS],
      ['inspection', INSPECTION_UTILS_SCRIPTS],
    ]) {
      const at = scripts.indexOf(files[0]);
      if (at < 0) continue;
      assert.deepEqual(scripts.slice(at, at + files.length), files, page);
      // FormUtils asks its questions in the program's dialog, loaded before it.
      if (object === 'form') assert.equal(scripts[at - 1], 'app-dialog.js', page);
      const pathsAt = scripts.indexOf(STORE_PATHS_SCRIPTS[0]);
      assert.deepEqual(
        scripts.slice(pathsAt - 1, pathsAt + STORE_PATHS_SCRIPTS.length),
        ['firebase-config.js', ...STORE_PATHS_SCRIPTS],
        page,
      );
      assert.ok(pathsAt < at, page);
      loaded[object].push(page);
    }
    // The review extends InspectionUtils where a page shows its findings: right after its files.
    const reviewAt = scripts.indexOf(INSPECTION_REVIEW_SCRIPTS[0]);
    if (reviewAt >= 0) {
      assert.equal(scripts[reviewAt - 1], INSPECTION_UTILS_SCRIPTS[INSPECTION_UTILS_SCRIPTS.length - 1], page);
      loaded.review.push(page);
    }
  }
  assert.ok(loaded.form.includes('customers.html') && loaded.inspection.includes('inspection-section.html'));
  assert.deepEqual(loaded.review.sort(), [
    'annual-inspection-menu.html',
    'monthly-batch-print.html',
    'monthly-inspection-menu.html',
    'monthly-report-print.html',
  ]);
});

test('versionedPageUrl adds the version once and keeps the fragment', async (t) => {
  const cases = [
    ['home.html', `home.html?v=${APP_VERSION}`],
    ['a.html?x=1#top', `a.html?x=1&v=${APP_VERSION}#top`],
    ['a.html?v=9', 'a.html?v=9'],
    ['a.html?x=1&v=9#f', 'a.html?x=1&v=9#f'],
    ['a.html?nav=1', `a.html?nav=1&v=${APP_VERSION}`],
    ['a.html#v=1', `a.html?v=${APP_VERSION}#v=1`],
  ];
  const results = await inBlankPage(
    t,
    BOOTSTRAP_SCRIPTS,
    (page) =>
      page.evaluate(
        (paths) => {
          const withVersion = paths.map((path) => FormUtils.versionedPageUrl(path));
          delete window.APP_VERSION;
          return { withVersion, withoutVersion: FormUtils.versionedPageUrl('home.html') };
        },
        cases.map(([path]) => path),
      ),
    { setup: setVersion },
  );
  assert.deepEqual(
    results.withVersion,
    cases.map(([, expected]) => expected),
  );
  assert.equal(results.withoutVersion, 'home.html');
});

test('getQueryParams decodes names and values, keeps the last repeat, keeps bad escapes as typed and ids as one segment', async (t) => {
  const cases = [
    ['', {}],
    ['?a=1&b&a=2', { a: '2', b: '' }],
    ['?x=a%3Db', { x: 'a=b' }],
    ['?x=a=b', { x: 'a' }],
    ['?q=1+2&name=%E6%9D%B1%E4%BA%AC', { q: '1+2', name: '東京' }],
    ['?returnTo=print&month=2026-12', { returnTo: 'print', month: '2026-12' }],
    // A malformed escape stays as typed, so the page meets an unknown value instead of failing.
    ['?x=%E0%A4%A&id=%&%zz=1', { x: '%E0%A4%A', id: '%', '%zz': '1' }],
    // An id from the address names one document: a "/" stays text of the id.
    [
      '?id=c1/sites/s1&companyId=c1%2Fsites&siteId=s1&path=a/b',
      { id: 'c1%2Fsites%2Fs1', companyId: 'c1%2Fsites', siteId: 's1', path: 'a/b' },
    ],
  ];
  const results = await inBlankPage(t, BOOTSTRAP_SCRIPTS, (page) =>
    page.evaluate(
      (queries) => {
        const read = (query) => {
          history.replaceState(null, '', location.pathname + query);
          return { ...FormUtils.getQueryParams() };
        };
        return queries.map(read);
      },
      cases.map(([query]) => query),
    ),
  );
  assert.deepEqual(
    results,
    cases.map(([, expected]) => expected),
  );
});

test('numeric inputs are stored as trimmed finite text and read back as numbers', async (t) => {
  const cases = [
    // raw input, readNumericInputValue, numericInputToNumber of that raw value, formatNumericInputValue
    [' 12.50 ', '12.50', 12.5, ' 12.50 '],
    ['abc', null, null, 'abc'],
    ['', null, null, ''],
    ['   ', null, null, '   '],
    [null, null, null, ''],
    [undefined, null, null, ''],
    ['1e3', '1e3', 1000, '1e3'],
    ['0x10', '0x10', 16, '0x10'],
    ['-3', '-3', -3, '-3'],
    ['Infinity', null, null, 'Infinity'],
    ['12,5', null, null, '12,5'],
    [0, '0', 0, '0'],
    [7.25, '7.25', 7.25, '7.25'],
  ];
  const results = await inBlankPage(t, BOOTSTRAP_SCRIPTS, (page) =>
    page.evaluate(
      (raws) =>
        raws.map((raw) => [
          FormUtils.readNumericInputValue(raw),
          FormUtils.numericInputToNumber(raw),
          FormUtils.formatNumericInputValue(raw),
        ]),
      cases.map(([raw]) => raw),
    ),
  );
  assert.deepEqual(
    results,
    cases.map(([, read, number, formatted]) => [read, number, formatted]),
  );
});

test('the address search always fails with the message for the code given', async (t) => {
  const results = await inBlankPage(t, BOOTSTRAP_SCRIPTS, (page) =>
    page.evaluate(() =>
      Promise.all(
        ['123-4567', '１２３４５６７', '12345', '', null, '1234-5678'].map((code) =>
          FormUtils.lookupPostalCode(code).then(
            () => 'resolved',
            (error) => error.message,
          ),
        ),
      ),
    ),
  );
  const sevenDigits = '体験版では住所の自動検索はできません。住所を手入力してください。';
  const wrongLength = '郵便番号は7桁で入力してください。';
  assert.deepEqual(results, [sevenDigits, wrongLength, wrongLength, wrongLength, wrongLength, wrongLength]);
});

test("collection helpers and requireAuthAndInit reach the local user's documents", async (t) => {
  const result = await inBlankPage(t, BOOTSTRAP_SCRIPTS, (page) =>
    page.evaluate(async () => {
      const db = firebase.firestore();
      const paths = [
        FormUtils.userDocRef(db, 'local-user').path,
        FormUtils.companiesCollection(db, 'local-user').path,
        FormUtils.sitesCollection(db, 'local-user', 'c1').path,
        FormUtils.equipmentsCollection(db, 'local-user', 'c1', 's1').path,
        FormUtils.monthlyInspectionsCollection(db, 'local-user', 'c1', 's1').path,
      ];
      const seeded = [];
      window.DemoSeed = {
        seedIfNeeded: () => {
          seeded.push('seed');
          return Promise.resolve();
        },
      };
      const ready = await FormUtils.requireAuthAndInit(firebase.auth());
      window.DemoSeed = { seedIfNeeded: () => Promise.reject(new Error('disk full')) };
      const failure = await FormUtils.requireAuthAndInit(firebase.auth()).then(
        () => null,
        (e) => e.message,
      );
      delete window.DemoSeed;
      const withoutSeeder = await FormUtils.requireAuthAndInit(firebase.auth(), { useFirestore: false });
      return {
        paths,
        user: ready.user.uid,
        db: ready.db === db,
        auth: ready.auth === firebase.auth(),
        seeded,
        failure,
        withoutSeeder: { user: withoutSeeder.user.uid, db: withoutSeeder.db },
      };
    }),
  );
  assert.deepEqual(result, {
    paths: [
      'users/local-user',
      'users/local-user/companies',
      'users/local-user/companies/c1/sites',
      'users/local-user/companies/c1/sites/s1/equipments',
      'users/local-user/companies/c1/sites/s1/monthlyInspections',
    ],
    user: 'local-user',
    db: true,
    auth: true,
    seeded: ['seed'],
    failure: 'disk full',
    withoutSeeder: { user: 'local-user', db: null },
  });
});

test('the dirty-form guard asks before leaving only while there is unsaved input', async (t) => {
  await inBlankPage(t, BOOTSTRAP_SCRIPTS, async (page) => {
    await page.evaluate(() => {
      document.body.innerHTML = '<form id="f"><input id="name"></form><p id="outside"><input id="other"></p>';
      window.guard = FormUtils.bindDirtyFormWarning(document.getElementById('f'));
    });
    let answer = false;
    const dialogs = await recordDialogs(page, () => answer);
    assert.equal(await page.evaluate(() => window.guard.isDirty()), false);
    await page.fill('#other', 'x');
    assert.deepEqual(await page.evaluate(async () => [window.guard.isDirty(), await window.guard.confirmLeave()]), [false, true]);
    await page.fill('#name', '東京電気');
    assert.equal(await page.evaluate(() => window.guard.isDirty()), true);
    assert.equal(await page.evaluate(() => window.guard.confirmLeave()), false);
    answer = true;
    assert.equal(await page.evaluate(() => window.guard.confirmLeave()), true);
    assert.deepEqual(dialogs, [
      ['confirm', '入力内容が保存されていません。破棄して戻りますか？'],
      ['confirm', '入力内容が保存されていません。破棄して戻りますか？'],
    ]);
    // Unsaved input: leaving the page by script (a reload, a tab closed) raises the
    // browser's own leave prompt, the one question a page cannot ask itself.
    await page.fill('#name', '東京電気2');
    answer = false;
    const asked = dialogs.length + 1;
    await page
      .evaluate(() => {
        location.href = 'about:blank';
      })
      .catch(() => {});
    await waitForDialogs(page, dialogs, asked);
    assert.deepEqual(dialogs.at(-1)[0], 'beforeunload');
    assert.match(page.url(), /test-blank\.html/);
    // Saved: leaving for another page goes without a question (a dismissed question
    // would keep the blank page, and the wait for the new address would time out).
    await page.evaluate(() => window.guard.markClean());
    const count = dialogs.length;
    await Promise.all([
      page.waitForURL(/\/input-guide\.html$/, { timeout: 5000 }),
      page.evaluate(() => {
        location.href = 'input-guide.html';
      }),
    ]);
    assert.equal(dialogs.length, count);
  });
});

test('the home button is added once, to the first header, and never to a no-home-link header', async (t) => {
  const scenarios = {
    withActions: '<header class="app-header"><h1>顧客</h1><div class="app-header-actions"><a class="other">x</a></div></header>',
    withoutActions: '<header class="app-header"><h1>顧客</h1></header><header class="app-header"></header>',
    already: '<header class="app-header"><div class="app-header-actions"><a class="home-link" href="x">h</a></div></header>',
    optedOut: '<header class="app-header no-home-link"><h1>報告書</h1></header>',
    none: '<main></main>',
  };
  const results = {};
  for (const [name, markup] of Object.entries(scenarios)) {
    results[name] = await inBlankPage(
      t,
      BOOTSTRAP_SCRIPTS,
      async (page) => {
        await page.evaluate((html) => {
          document.body.innerHTML = html;
        }, markup);
        await page.addScriptTag({ url: `header-home-link.js?v=${APP_VERSION}` });
        await page.addScriptTag({ url: `header-home-link.js?v=${APP_VERSION}&again=1` });
        return page.evaluate(() => {
          const links = [...document.querySelectorAll('.home-link')];
          const link = links[0];
          const svg = link?.querySelector('svg');
          return {
            count: links.length,
            inFirstHeaderActions: link ? link.parentElement.matches('.app-header:first-of-type > .app-header-actions') : false,
            href: link?.getAttribute('href'),
            label: link ? [link.getAttribute('aria-label'), link.title] : null,
            icon: svg
              ? [
                  svg.getAttribute('viewBox'),
                  svg.getAttribute('width'),
                  svg.getAttribute('height'),
                  svg.getAttribute('aria-hidden'),
                  svg.querySelector('path').getAttribute('d'),
                ]
              : null,
          };
        });
      },
      { setup: setVersion },
    );
  }
  const icon = ['0 0 24 24', '22', '22', 'true', 'M10 20v-6h4v6h5v-8h3L12 3 2 12h3v8z'];
  assert.deepEqual(results.withActions, {
    count: 1,
    inFirstHeaderActions: true,
    href: `home.html?v=${APP_VERSION}`,
    label: ['ホーム', 'ホーム'],
    icon,
  });
  assert.deepEqual(results.withoutActions, {
    count: 1,
    inFirstHeaderActions: true,
    href: `home.html?v=${APP_VERSION}`,
    label: ['ホーム', 'ホーム'],
    icon,
  });
  assert.equal(results.already.count, 1);
  assert.equal(results.already.href, 'x');
  assert.equal(results.optedOut.count, 0);
  assert.equal(results.none.count, 0);
});

test('the home button falls back to a plain link without the form utilities or a version', async (t) => {
  const href = await inBlankPage(t, [], async (page) => {
    await page.evaluate(() => {
      document.body.innerHTML = '<header class="app-header"></header>';
    });
    await page.addScriptTag({ url: `header-home-link.js?v=${APP_VERSION}` });
    return page.evaluate(() => document.querySelector('.home-link').getAttribute('href'));
  });
  assert.equal(href, 'home.html');
});

test("the browser's own checks of a field say what is wrong in Japanese", async (t) => {
  await inBlankPage(t, BOOTSTRAP_SCRIPTS, async (page) => {
    await page.evaluate(() => {
      document.body.innerHTML = '<form id="f"><input id="field"><button id="submit">保存</button></form>';
      document.getElementById('f').addEventListener('submit', (event) => event.preventDefault());
    });
    // [the field's attributes, what is typed, the message]
    const cases = [
      [{ type: 'number' }, '1e', '数値を入力してください。'],
      [{ type: 'number', min: '1', max: '31', step: '1' }, '0', '1 以上の値を入力してください。'],
      [{ type: 'number', min: '1', max: '31', step: '1' }, '32', '31 以下の値を入力してください。'],
      [{ type: 'number', min: '1', max: '31', step: '1' }, '1.5', '整数で入力してください。'],
      [{ type: 'number', step: '0.5' }, '1.2', '0.5 刻みの値を入力してください。'],
      [{ type: 'text', required: '' }, '', 'この項目を入力してください。'],
      [{ type: 'email' }, 'yamada', 'メールアドレスの形式で入力してください。'],
      [{ type: 'number', min: '1' }, '5', ''],
    ];
    for (const [attributes, typed, message] of cases) {
      await page.evaluate((given) => {
        const old = document.getElementById('field');
        const field = document.createElement('input');
        field.id = 'field';
        for (const [name, value] of Object.entries(given)) field.setAttribute(name, value);
        old.replaceWith(field);
      }, attributes);
      if (typed) await page.type('#field', typed);
      await page.click('#submit');
      assert.equal(
        await page.evaluate(() => document.getElementById('field').validationMessage),
        message,
        `${JSON.stringify(attributes)} ${typed}`,
      );
    }
    // Corrected, the field is valid again and the form goes through.
    await page.evaluate(() => {
      document.getElementById('field').outerHTML = '<input id="field" type="number" min="1">';
    });
    await page.type('#field', '0');
    await page.click('#submit');
    await page.fill('#field', '3');
    assert.deepEqual(
      await page.evaluate(() => [document.getElementById('field').validationMessage, document.getElementById('f').checkValidity()]),
      ['', true],
    );
  });
});
