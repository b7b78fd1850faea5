// The pages in the real window with the data that met faults: half a character pair in a
// search and in stored ids, import files the check must refuse, the ledger opened at a
// type in a small window, a site form opened and left untouched, and contract values an
// older energy meter holds.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, run, temporaryHome } from '../support/desktop.js';
import { USER, dataFile } from '../support/fixtures.js';
import { startAtHome } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const C = `${USER}/companies`;
const today = new Date();
const MONTH = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}`;

// Replaces the store with `docs` ({ path: data }), half a character pair (U+D800 alone)
// standing for "{lone}" in paths and values: made in the page, so that nothing on the way
// makes it whole. The ids that hold one (which an import refuses) are written one by one,
// as a store written before that refusal holds them.
async function replaceStore(user, docs) {
  assert.equal(
    await user.session.executeAsyncScript(
      `const [entries, done] = arguments;
    const lone = String.fromCharCode(0xD800);
    const documents = entries.map(([path, data]) => ({ path: path.replaceAll('{lone}', lone), data: JSON.parse(JSON.stringify(data).replaceAll('{lone}', lone)) }));
    const whole = documents.filter((entry) => entry.path.isWellFormed());
    LocalDb.replaceAll(whole, [{ key: 'demoSeeded', value: true }])
      .then(() => Promise.all(documents.filter((entry) => !whole.includes(entry)).map((entry) => firebase.firestore().doc(entry.path).set(entry.data))))
      .then(() => done('replaced'), (error) => done(String(error)));`,
      [Object.entries(docs)],
    ),
    'replaced',
  );
}

const pageErrors = (user) => user.session.executeScript('return window.__errors || []');
const recordErrors = (user) =>
  user.session.executeScript("window.__errors = []; window.addEventListener('error', (event) => window.__errors.push(event.message));");

test('half a character pair in a search and in stored ids: both lists show every row and Enter opens the match', async (t) => {
  const home = await temporaryHome(t);
  const { user } = await startAtHome(home);
  await replaceStore(user, {
    [`${C}/c1`]: { name: '甲電機', sortOrder: 0 },
    [`${C}/c1/sites/s1`]: { name: '本社{lone}', sortOrder: 0 },
    [`${C}/c{lone}`]: { name: '乙電機', sortOrder: 1 },
    [`${C}/c{lone}/sites/s{lone}`]: { name: '二号', sortOrder: 0 },
    [`${C}/c3`]: { name: '丙電機', sortOrder: 2 },
    [`${C}/c3/sites/s3`]: { name: '三号', sortOrder: 0 },
  });
  for (const [list, rows, opens] of [
    [`customers.html?v=${APP_VERSION}`, '.site-item', /site-form\.html\?companyId=c1&siteId=s1&q=%E6%9C%AC%E7%A4%BE%EF%BF%BD/],
    [
      `monthly-inspection.html?month=${MONTH}&v=${APP_VERSION}`,
      '.inspection-site-item',
      /monthly-inspection-menu\.html\?companyId=c1&siteId=s1&.*q=%E6%9C%AC%E7%A4%BE%EF%BF%BD/,
    ],
  ]) {
    await user.open(list);
    await user.waitFor(`document.querySelectorAll('${rows}').length === 3`, [], `three rows on ${list}`);
    await recordErrors(user);
    await user.session.executeScript(`const input = document.getElementById('site-search');
      input.value = '本社' + String.fromCharCode(0xD800);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.focus();`);
    await user.session.pressKeys(['\uE007']);
    await user.waitForUrl(opens);
  }
  assert.deepEqual(await pageErrors(user), []);
});

// An import file as a test writes it: the data file of `documents`, its text changed by `edit`.
const fileText = (edit = (text) => text) =>
  edit(
    JSON.stringify(
      dataFile([
        { path: USER, data: { inspectorInfo: { companyName: '移行元電気' } } },
        { path: `${C}/moved`, data: { name: '移行株式会社', sortOrder: 0 } },
      ]),
    ),
  );

test('the data page refuses at its check, in Japanese, a file nested 10,000 deep, a meta key given twice and an id of half a pair', async (t) => {
  const home = await temporaryHome(t);
  const { user } = await startAtHome(home);
  const before = await user.readStore();
  await user.click('a[href^="data-transfer.html"]');
  await user.waitForUrl(/data-transfer\.html/);
  await user.waitFor("!document.getElementById('export-btn').disabled");
  const cases = [
    [
      'nested',
      fileText((text) => text.replace('"移行株式会社"', '{"a":'.repeat(10000) + '1' + '}'.repeat(10000))),
      'ファイルの中に、入れ子が深すぎる値を含む文書があります: users/local-user/companies/moved データは変更していません。',
    ],
    [
      'meta twice',
      fileText((text) =>
        text.replace(
          '"meta":[{"key":"demoSeeded","value":true}]',
          '"meta":[{"key":"demoSeeded","value":true},{"key":"demoSeeded","value":false}]',
        ),
      ),
      'ファイルの管理情報（meta）に、同じ名前（demoSeeded）が2つあります。 データは変更していません。',
    ],
    [
      'lone id',
      fileText((text) => text.replace(`${C}/moved`, `${C}/mo\\ud800ved`)),
      `ファイルの中に、場所の名前に、文字として読めない部分（対になっていないサロゲート）を含む文書があります: ${C}/mo\uFFFDved データは変更していません。`,
    ],
  ];
  for (const [name, text, message] of cases) {
    const file = path.join(home.root, `${name.replace(' ', '-')}.json`);
    await fs.writeFile(file, text);
    await user.type('#import-file', file);
    await user.waitFor(
      "document.getElementById('import-status').textContent !== 'ファイルを確かめています…' && (!document.getElementById('import-preview').hidden || !document.getElementById('import-error').hidden)",
    );
    assert.equal(await user.text('#import-error'), message, name);
    assert.equal(await user.session.executeScript("return document.getElementById('import-preview').hidden"), true, name);
  }
  assert.deepEqual(await user.readStore(), before);
});

test('at 390×500 the ledger opened with a type shows that group at the top, or the page at its end', async (t) => {
  const home = await temporaryHome(t);
  const { user } = await startAtHome(home);
  const docs = { [`${C}/c1`]: { name: '甲電機', sortOrder: 0 }, [`${C}/c1/sites/s1`]: { name: '本社', sortOrder: 0 } };
  const counts = { transformer: 6, receiving_panel: 4, distribution_panel: 5, control_panel: 3 };
  for (const [type, count] of Object.entries(counts)) {
    for (let index = 0; index < count; index += 1) {
      docs[`${C}/c1/sites/s1/equipments/${type}-${index}`] = {
        equipmentType: type,
        name: `${type} ${index + 1}`,
        sortOrder: index,
        spec: {},
      };
    }
  }
  await replaceStore(user, docs);
  const { id } = await findWindow(WINDOW_TITLE);
  await run('xdotool', ['windowsize', id, '390', '500']);
  await user.waitFor('window.innerWidth === 390 && window.innerHeight === 500', [], 'the window at 390×500');
  for (const type of Object.keys(counts)) {
    await user.open(`equipment-ledger.html?companyId=c1&siteId=s1&type=${type}&v=${APP_VERSION}`);
    await user.waitFor(`document.querySelector('.company-group[data-type-id="${type}"] .site-item') !== null`);
    const where = await user.session.executeAsyncScript(
      `const [id, done] = arguments;
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const group = document.querySelector('.company-group[data-type-id="' + id + '"]');
        const end = document.documentElement.scrollHeight - window.innerHeight;
        done({ top: Math.round(group.getBoundingClientRect().top), atEnd: Math.abs(window.scrollY - end) <= 1 });
      }));`,
      [type],
    );
    assert.ok(Math.abs(where.top) <= 1 || (where.top > 0 && where.atEnd), `${type}: the group's top is ${where.top} px from the top`);
  }
});

test("a site form opened from the customers list and left untouched writes nothing; a meter's contract value shows as printed", async (t) => {
  const home = await temporaryHome(t);
  const { user } = await startAtHome(home);
  await replaceStore(user, {
    [`${C}/c1`]: { name: '甲電機', sortOrder: 0 },
    [`${C}/c1/sites/s1`]: { name: '本社', sortOrder: 0, contractPower: 50 },
    [`${C}/c1/sites/s1/equipments/m1`]: {
      equipmentType: 'energy_meter',
      name: '電力量計',
      sortOrder: 0,
      spec: { contractEquipmentPowerKw: 60 },
    },
  });
  const before = await user.readStore();
  // The name shows first; the contract fields once the site's equipment is read.
  const formShown =
    "document.getElementById('site-name').value === '本社' && document.getElementById('site-contract-equipment-power-meter').textContent !== ''";
  await user.open(`customers.html?v=${APP_VERSION}`);
  await user.click('[data-action="edit-site"]');
  await user.waitForUrl(/site-form\.html/);
  await user.waitFor(formShown);
  assert.deepEqual(
    [
      await user.value('#site-contract-power'),
      await user.value('#site-contract-equipment-power'),
      await user.text('#site-contract-equipment-power-meter'),
    ],
    ['50', '60', '電力量計の値: 60'],
  );
  await user.click('#back-link');
  await user.waitForUrl(/customers\.html/);
  assert.deepEqual(await user.readStore(), before, 'opened and left: nothing written');

  // Cleared in the form, the value no longer prints.
  const printed = async () => {
    await user.open(`monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`);
    await user.waitFor("document.querySelector('[data-field=\"companySiteLine\"]')?.textContent.includes('本社')");
    return user.text('[data-field="contractPower"]');
  };
  assert.equal(await printed(), '60');
  await user.open(`site-form.html?companyId=c1&siteId=s1&v=${APP_VERSION}`);
  await user.waitFor(formShown);
  await user.set('#site-contract-equipment-power', '');
  await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");
  assert.equal(await printed(), '');
});
