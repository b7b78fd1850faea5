// The shared style sheet: the rules that page scripts rely on when they switch classes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();

const FIXTURE = `
  <header class="app-header"><a class="back-link" href="#">←</a><h1>顧客管理</h1></header>
  <main>
    <div id="list" class="company-list normal-mode">
      <div class="company-group">
        <div class="company-item">
          <span class="drag-handle">≡</span><div class="reorder-btns"><button>▲</button></div>
          <button class="collapse-btn">▾</button><span class="company-name">A</span>
          <div class="company-desktop-actions"><button class="btn btn-sm">編集</button></div>
          <div class="action-menu mobile-action-menu"><button class="icon-btn">⋮</button><div class="action-menu-dropdown"></div></div>
        </div>
        <div class="company-sites-panel"><button class="add-site-inline">＋ 事業場を追加</button></div>
      </div>
    </div>
    <button class="fab-add">＋ 追加</button>
    <div id="overlay" class="modal-overlay open" hidden><div class="modal"></div></div>
    <button id="hidden-btn" class="btn btn-block" hidden>x</button>
    <div id="grid" class="month-checkbox-grid"><label>1</label></div>
  </main>`;

async function styledPage(t, width) {
  const opened = await withPage(t, harness.openBlank([]));
  await opened.page.setViewportSize({ width, height: 700 });
  await opened.page.addStyleTag({ url: `app.css?v=${APP_VERSION}` });
  await opened.page.evaluate((html) => {
    document.body.innerHTML = html;
  }, FIXTURE);
  return opened;
}

const display = (page, selector) => page.$eval(selector, (node) => getComputedStyle(node).display);

test('the hidden attribute wins over any display a class sets', async (t) => {
  const opened = await styledPage(t, 1100);
  assert.equal(await display(opened.page, '#overlay'), 'none');
  assert.equal(await display(opened.page, '#hidden-btn'), 'none');
  await opened.page.$eval('#overlay', (node) => {
    node.hidden = false;
  });
  assert.equal(await display(opened.page, '#overlay'), 'flex');
});

test('reorder mode shows the reorder controls and hides menus and add buttons; normal mode the reverse', async (t) => {
  const opened = await styledPage(t, 1100);
  const { page } = opened;
  const visible = (selector) => page.$eval(selector, (node) => getComputedStyle(node).display !== 'none');
  const controls = ['.drag-handle', '.reorder-btns', '.company-desktop-actions', '.collapse-btn', '.add-site-inline'];
  assert.deepEqual(await Promise.all(controls.map(visible)), [false, false, true, true, true]);
  await page.$eval('#list', (node) => {
    node.className = 'company-list reorder-mode';
    document.body.classList.add('reorder-mode');
  });
  assert.deepEqual(await Promise.all([...controls, '.action-menu', '.fab-add'].map(visible)), [
    true,
    true,
    false,
    false,
    false,
    false,
    false,
  ]);
});

test('the layout switches at 768 and 480 pixels', async (t) => {
  const cases = [
    [1100, { title: '20px', desktop: 'flex', mobile: 'none', columns: 4 }],
    [600, { title: '18px', desktop: 'none', mobile: 'block', columns: 4 }],
    [400, { title: '18px', desktop: 'none', mobile: 'block', columns: 3 }],
  ];
  for (const [width, expected] of cases) {
    const opened = await styledPage(t, width);
    const seen = await opened.page.evaluate(() => ({
      title: getComputedStyle(document.querySelector('.app-header h1')).fontSize,
      desktop: getComputedStyle(document.querySelector('.company-desktop-actions')).display,
      mobile: getComputedStyle(document.querySelector('.mobile-action-menu')).display,
      columns: getComputedStyle(document.getElementById('grid')).gridTemplateColumns.split(' ').length,
    }));
    assert.deepEqual(seen, expected, `width ${width}`);
  }
});
