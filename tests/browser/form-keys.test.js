// The keys of the data forms: the first field takes the focus when the form shows its
// data, Enter walks the fields (Shift+Enter back) without submitting, the last field's
// Enter reaches the form's end button, and an Enter that confirms a conversion stays.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc } from '../support/fixtures.js';
import { STORE_DATABASE } from '../support/store.js';

const harness = useBrowser();
const C = `${USER}/companies`;
const S1 = `${C}/ca/sites/s1`;
const DOCS = {
  [USER]: { inspectorInfo: { companyName: '東西電気保安', inspectorName: '山田 太郎' } },
  [`${C}/ca`]: { name: '甲電機', sortOrder: 0 },
  [S1]: { name: '本社', sortOrder: 0, contacts: [{ name: '青木', title: '', phone: '', isPrimary: true }] },
  [`${S1}/equipments/p1`]: { equipmentType: 'receiving_panel', name: '受電盤1', spec: {}, sortOrder: 0 },
  [`${S1}/equipments/t1`]: { equipmentType: 'transformer', name: '1号', spec: {}, sortOrder: 0 },
  [`${C}/ca/sites/s2`]: { name: '倉庫', sortOrder: 1 },
  [`${C}/ca/sites/s2/equipments/m1`]: { equipmentType: 'energy_meter', name: '電力量計', spec: {}, sortOrder: 0 },
};
const card = (index, field) => `.site-contact-card[data-index="${index}"] [data-field="${field}"]`;
const month = (value) => `input[name="site-monthly-month"][value="${value}"]`;

// Each form: the page of a stored record and of a new one; `fields`, the stops Enter
// visits in order (the first takes the focus, unless `first` says otherwise); `end`, the
// button Enter reaches from the last field (none when that field is a text area, where
// Enter is a new line); `record`, the stored document and the keys of the value the
// first field edits; `prepare`, what the user does before walking.
const FORMS = [
  {
    name: 'company',
    path: 'company-form.html?id=ca',
    newPath: 'company-form.html',
    fields: ['#company-name'],
    end: '#save-btn',
    record: [`${C}/ca`, 'name'],
  },
  {
    name: 'site',
    path: 'site-form.html?companyId=ca&siteId=s1',
    newPath: 'site-form.html?companyId=ca',
    autosaves: true,
    // A card added now: the cards are rebuilt, and Enter goes on through them.
    prepare: (page) => page.click('#site-contact-add-btn'),
    fields: [
      '#site-name',
      '#site-postal-code',
      '#site-address-prefecture-city',
      '#site-address-street',
      '#site-address-building',
      '#site-phone',
      '#site-fax',
      card(0, 'name'),
      card(0, 'title'),
      card(0, 'phone'),
      card(1, 'name'),
      card(1, 'title'),
      card(1, 'phone'),
      '#site-inspection-interval',
      '#site-leakage-limit',
      ...Array.from({ length: 12 }, (_, index) => month(index + 1)),
      '#site-annual-inspection-month',
      '#site-annual-outage-cycle',
      '#site-has-insulation-monitor',
      '#site-confirmed-day',
      '#site-multiplier',
      '#site-contract-power',
      '#site-contract-power-year-display',
      '#site-contract-power-year',
      '#site-contract-power-month',
      '#site-contract-equipment-power',
      '#site-power-company',
      '#site-power-branch',
      '#site-contract-type',
      '#site-customer-number',
      '#site-meter-number',
      '#site-pole-number',
    ],
    end: '#done-btn',
    record: [S1, 'name'],
  },
  {
    name: 'equipment',
    path: 'equipment-form.html?companyId=ca&siteId=s1&type=receiving_panel&equipmentId=p1',
    newPath: 'equipment-form.html?companyId=ca&siteId=s1&type=receiving_panel',
    fields: ['#equipment-name'],
    end: '#save-btn',
    record: [`${S1}/equipments/p1`, 'name'],
  },
  {
    name: 'transformer',
    path: 'transformer-form.html?companyId=ca&siteId=s1&equipmentId=t1',
    newPath: 'transformer-form.html?companyId=ca&siteId=s1',
    fields: [
      '#equipment-name',
      '#equipment-short-name',
      '#phase',
      '#capacity',
      '#capacity-unit',
      '#voltage1',
      '#voltage-separator',
      '#voltage2',
      '#voltage3',
      '#rated-amps',
      '#model',
      '#serial-number',
      '#manufacturing-year',
      '#manufacturer',
      '#remarks',
    ],
    end: null,
    record: [`${S1}/equipments/t1`, 'name'],
  },
  {
    // No fields: its one action takes the focus, 登録する or, once registered, 戻る.
    name: 'energy meter',
    path: 'energy-meter-form.html?companyId=ca&siteId=s2&equipmentId=m1',
    newPath: 'energy-meter-form.html?companyId=ca&siteId=s1',
    fields: [],
    first: '#cancel-btn',
    newFirst: '#save-btn',
  },
  {
    name: 'inspector',
    path: 'inspector-info.html',
    newPath: 'inspector-info.html',
    newDocs: {},
    fields: [
      '#inspector-company-name',
      '#inspector-postal-code',
      '#inspector-address-prefecture-city',
      '#inspector-address-street',
      '#inspector-address-building',
      '#inspector-invoice-number',
      '#inspector-name',
      '#inspector-contact',
      '#inspector-leakage-limit',
    ],
    end: '#save-btn',
    record: [USER, 'inspectorInfo', 'companyName'],
  },
];

// Runs in the page: whether the element of `selector` has the focus, or else what has.
function focusedIs(selector) {
  const node = document.activeElement;
  if (node === document.querySelector(selector)) return true;
  const cardOf = node.closest('.site-contact-card');
  return cardOf
    ? `card ${cardOf.dataset.index} ${node.dataset.field}`
    : `${node.tagName}#${node.id}[${node.name || ''}=${node.value || ''}]`;
}

// Runs in the page: whether the focused element shows whole inside the window.
function focusedInView() {
  const box = document.activeElement.getBoundingClientRect();
  return box.top >= 0 && box.bottom <= window.innerHeight;
}

// The form's page, once its first stop has the focus: that is when it shows its data.
async function openForm(t, path, docs, first) {
  const opened = await withPage(t, openWithData(harness, docs));
  await opened.goto(path);
  await opened.page
    .waitForFunction((selector) => document.activeElement === document.querySelector(selector), first)
    .catch(async (error) => {
      throw new Error(`${path}: ${first} never took the focus (${await opened.page.evaluate(focusedIs, first)})`, { cause: error });
    });
  return opened;
}

const stored = async (page, [path, ...keys]) => keys.reduce((value, key) => value?.[key], await readDoc(page, path));

for (const form of FORMS) {
  const opens = [
    ['stored', form.path, form.docs ?? DOCS, form.first ?? form.fields[0]],
    ['new', form.newPath, form.newDocs ?? form.docs ?? DOCS, form.newFirst ?? form.first ?? form.fields[0]],
  ];
  test(`${form.name} form: the first field takes the focus in view, with the header links before it`, async (t) => {
    for (const [kind, path, docs, first] of opens) {
      const { page } = await openForm(t, path, docs, first);
      const shown = await page.evaluate(() => {
        const node = document.activeElement;
        const box = node.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        const typed = typeof node.selectionStart === 'number' && node.value !== '';
        return {
          inView: box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth,
          uncovered: hit === node || node.contains(hit),
          wholeValueSelected: !typed || (node.selectionStart === 0 && node.selectionEnd === node.value.length),
        };
      });
      assert.deepEqual(shown, { inView: true, uncovered: true, wholeValueSelected: true }, `${form.name} ${kind}`);
      if (first === form.fields[0]) {
        await page.keyboard.press('Shift+Tab');
        assert.equal(
          await page.evaluate(() => Boolean(document.activeElement.closest('.app-header a'))),
          true,
          `${form.name} ${kind}: Shift+Tab`,
        );
      }
    }
  });

  if (form.fields.length === 0) continue;

  test(`${form.name} form: Enter walks the fields and back without submitting, then reaches ${form.end ?? 'a text area'}`, async (t) => {
    const { page } = await openForm(t, form.path, DOCS, form.fields[0]);
    const address = page.url();
    const before = await stored(page, form.record);
    await page.evaluate(() => {
      window.submissions = 0;
      document.addEventListener(
        'submit',
        () => {
          window.submissions += 1;
        },
        true,
      );
    });
    if (form.prepare) await form.prepare(page);
    await page.fill(form.fields[0], '新しい名前');
    for (let at = 1; at < form.fields.length; at += 1) {
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(focusedIs, form.fields[at]), true, `Enter from ${form.fields[at - 1]}`);
      assert.equal(await page.evaluate(focusedInView), true, `${form.fields[at]} is in view`);
    }
    // In a text area Shift+Enter is a new line as well: the walk back starts before it.
    const backFrom = form.end ? form.fields.length - 1 : form.fields.length - 2;
    await page.focus(form.fields[backFrom]);
    for (let at = backFrom - 1; at >= 0; at -= 1) {
      await page.keyboard.press('Shift+Enter');
      assert.equal(await page.evaluate(focusedIs, form.fields[at]), true, `Shift+Enter from ${form.fields[at + 1]}`);
    }
    assert.deepEqual([await page.evaluate(() => window.submissions), page.url()], [0, address], 'nothing submitted');
    if (form.autosaves) {
      await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
      assert.equal(await stored(page, form.record), '新しい名前', 'the autosave keeps saving');
    } else {
      assert.equal(await stored(page, form.record), before, 'nothing saved');
    }
    const last = form.fields.at(-1);
    await page.focus(last);
    await page.keyboard.press('Enter');
    if (!form.end) {
      assert.equal(await page.evaluate(focusedIs, last), true, 'Enter in a text area stays');
      assert.equal(await page.inputValue(last), '\n', 'and makes a new line');
      return;
    }
    assert.equal(await page.evaluate(focusedIs, form.end), true, `Enter from ${last}`);
    // On the end button Enter acts as the button: the form saves and leaves.
    await page.keyboard.press('Enter');
    await page.waitForURL((url) => url.href !== address);
    assert.equal(await stored(page, form.record), '新しい名前');
  });
}

test('a user who types before a slow form has its data keeps the field and what was typed', async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS));
  // The store is held by another tab's write, so that the form's data come late.
  await opened.page.evaluate(
    (name) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open(name);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const docs = request.result.transaction(['docs', 'meta'], 'readwrite').objectStore('docs');
          const spin = () => {
            if (!window.released) docs.get('none').onsuccess = spin;
          };
          spin();
          resolve();
        };
      }),
    STORE_DATABASE,
  );
  const page = await opened.context.newPage();
  await page.goto(harness.url(FORMS[3].newPath));
  await page.click('#equipment-short-name');
  await page.keyboard.type('一号');
  assert.equal(await page.textContent('#context-label'), '', 'the form still waits for its data');
  await opened.page.evaluate(() => {
    window.released = true;
  });
  await page.waitForFunction(() => document.getElementById('context-label').textContent !== '');
  assert.equal(await page.evaluate(focusedIs, '#equipment-short-name'), true);
  await page.keyboard.type('目');
  assert.deepEqual([await page.inputValue('#equipment-name'), await page.inputValue('#equipment-short-name')], ['', '一号目']);
});

test('an Enter that confirms a Japanese conversion does not move on', async (t) => {
  const { page, context } = await openForm(t, 'site-form.html?companyId=ca&siteId=s1', DOCS, '#site-name');
  const cdp = await context.newCDPSession(page);
  const enter = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 };
  const cases = [
    // how the Enter comes (during a composition, or as the 229 some engines send as it
    // ends), the value afterwards
    [
      'composing',
      async () => {
        await cdp.send('Input.imeSetComposition', { text: 'ほんしゃ', selectionStart: 4, selectionEnd: 4 });
        await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...enter });
        await cdp.send('Input.insertText', { text: '本社' });
      },
      '本社',
    ],
    ['keyCode 229', () => cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...enter }), ''],
  ];
  for (const [label, press, value] of cases) {
    await page.fill('#site-name', '');
    await press();
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...enter, windowsVirtualKeyCode: 13 });
    assert.deepEqual([await page.evaluate(focusedIs, '#site-name'), await page.inputValue('#site-name')], [true, value], label);
  }
  await page.keyboard.type('本社');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(focusedIs, '#site-postal-code'), true, 'a plain Enter moves on');
});

test("Ctrl+Enter saves a form from anywhere and leaves: a closing text area, the site form's contract fields", async (t) => {
  // [form, its first field, what is typed where, the stored document and what it holds]
  const cases = [
    [
      FORMS[3].path,
      '#equipment-name',
      [
        ['#equipment-name', '2号'],
        ['#remarks', '屋外キュービクル'],
      ],
      `${S1}/equipments/t1`,
      (doc) => [doc.name, doc.spec.remarks],
      ['2号', '屋外キュービクル'],
    ],
    [
      FORMS[1].path,
      '#site-name',
      [
        ['#site-name', '本社工場'],
        ['#site-pole-number', '横浜変123'],
      ],
      S1,
      (doc) => [doc.name, doc.poleNumber],
      ['本社工場', '横浜変123'],
    ],
  ];
  for (const [path, first, typed, record, read, expected] of cases) {
    const { page } = await openForm(t, path, DOCS, first);
    const address = page.url();
    for (const [field, text] of typed) {
      await page.focus(field);
      await page.keyboard.press('Control+A');
      await page.keyboard.type(text);
    }
    await page.keyboard.press('Control+Enter');
    await page.waitForURL((url) => url.href !== address);
    assert.deepEqual(read(await readDoc(page, record)), expected, path);
  }
});

test('点検間隔: passing 毎月 with the arrow keys ticks no month; the choice settled on does', async (t) => {
  const { page } = await openForm(t, 'site-form.html?companyId=ca&siteId=s1', DOCS, '#site-name');
  const ticked = () => page.$$eval('input[name="site-monthly-month"]:checked', (boxes) => boxes.length);
  await page.focus('#site-inspection-interval');
  // —, 毎月, 隔月: two steps down pass 毎月 and stay on 隔月, which Enter confirms.
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.inputValue('#site-inspection-interval'), 'bimonthly');
  await page.keyboard.press('Enter');
  assert.equal(await ticked(), 0, 'passing 毎月 ticked nothing');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.deepEqual([(await readDoc(page, S1)).inspectionInterval, (await readDoc(page, S1)).monthlyInspectionMonths], ['bimonthly', []]);
  // Back up to 毎月 and on with Tab: the settled 毎月 ticks every month, and they are saved.
  await page.focus('#site-inspection-interval');
  await page.keyboard.press('ArrowUp');
  assert.equal(await ticked(), 0, 'not while the select is still being stepped through');
  await page.keyboard.press('Tab');
  assert.equal(await ticked(), 12);
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.deepEqual((await readDoc(page, S1)).monthlyInspectionMonths, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  // A choice from the list (as a click makes it) ticks at once.
  await page.$$eval('input[name="site-monthly-month"]', (boxes) =>
    boxes.forEach((box) => {
      box.checked = false;
    }),
  );
  await page.selectOption('#site-inspection-interval', 'bimonthly');
  await page.selectOption('#site-inspection-interval', 'monthly');
  assert.equal(await ticked(), 12);
});
