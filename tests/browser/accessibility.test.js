// Every page and section, with an office's data, read as assistive technology and the
// eye of a user reads it: axe-core's WCAG 2 A and AA rules, the keyboard focus outline,
// and the layout at 150 % zoom on a 1366×768 screen.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DOCS, IDS, NOW, PAGES, waitUntilShown } from '../support/all-pages.js';
import { DIALOG, openWithData } from '../support/fixtures.js';
import { RECORD_DOCS } from '../support/past-records.js';
import { watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const AXE_SOURCE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
// The office of the page table with the site's past months, so that the past records
// draw their table and charts.
const PAST_MONTHS = Object.fromEntries(
  Object.entries(RECORD_DOCS).filter(([path]) => path.includes('/sites/s1/') && !path.endsWith('/2026-07')),
);
const OFFICE = { ...DOCS, ...PAST_MONTHS };
// WCAG 2.0 and 2.1, levels A and AA.
const WCAG_RULES = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const withVersion = (path) => (path.includes('?') ? `${path}&v=${APP_VERSION}` : `${path}?v=${APP_VERSION}`);

async function openOffice(t) {
  const opened = await withPage(t, openWithData(harness, OFFICE, { now: NOW }));
  await watchStoreTransactions(opened.context);
  return opened;
}

const SHOWN = new Map(PAGES);

// Opens one of the table's pages and waits until it shows its data.
async function showPage(opened, path, shown = SHOWN.get(path)) {
  await opened.goto(withVersion(path));
  await waitUntilShown(opened.page, shown);
}

// The serious and critical violations of the page in view, as "rule: target" lines.
// axe is evaluated by the test through the debugging protocol, which the page's policy
// does not govern; the page itself never loads it.
async function seriousViolations(page) {
  await page.evaluate(AXE_SOURCE);
  return page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return result.violations
      .filter((rule) => rule.impact === 'serious' || rule.impact === 'critical')
      .flatMap((rule) => rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')}`));
  }, WCAG_RULES);
}

// States a page shows after a click, checked as well: the dialogs and the modes.
const CUSTOMERS_DELETE = '.company-item >> nth=0 >> .company-desktop-actions >> text=削除';
const STATES = [
  ['customers.html', CUSTOMERS_DELETE, DIALOG.open],
  ['customers.html', '#reorder-toggle', '.reorder-mode'],
  ['equipment-ledger.html?companyId=c1&siteId=s1', '.desktop-actions [data-action="delete-equipment"] >> nth=0', DIALOG.open],
  ['monthly-inspection.html?month=2026-07', '#add-site-from-list-btn', '#add-site-choice-modal.open'],
  // The program's question, with the review's findings listed one a line.
  [`monthly-inspection-menu.html?${IDS}&month=2026-07`, '#complete-btn', DIALOG.open],
  // The customer's confirmation panel, and the menu's list of corrections opened.
  [`monthly-report-print.html?${IDS}&month=2026-07`, '#receipt-btn', '#receipt-panel'],
  [`monthly-inspection-menu.html?${IDS}&month=2026-07`, '#menu-revisions summary', '#menu-revisions[open]'],
];

test('axe finds no serious or critical violation of WCAG 2 A and AA on any page, section or dialog', async (t) => {
  const opened = await openOffice(t);
  const found = {};
  const check = async (name) => {
    const violations = await seriousViolations(opened.page);
    if (violations.length) found[name] = violations;
  };
  for (const [path, shown] of PAGES) {
    await showPage(opened, path, shown);
    await check(path);
  }
  for (const [path, click, state] of STATES) {
    await showPage(opened, path);
    await opened.page.click(click);
    await opened.page.waitForSelector(state);
    await check(`${path} ${state}`);
  }
  assert.deepEqual(found, {});
});

// Runs in the page: the focus ring of the focused element and the colour it is drawn
// on (the first opaque background outside it, or its own for a ring drawn inside).
function focusRing() {
  const element = document.activeElement;
  const style = getComputedStyle(element);
  const opaque = (node) => {
    for (let at = node; at; at = at.parentElement) {
      const colour = getComputedStyle(at).backgroundColor;
      if (!/^rgba\(.*, 0\)$/.test(colour) && colour !== 'transparent') return colour;
    }
    return 'rgb(255, 255, 255)';
  };
  const inside = parseFloat(style.outlineOffset) < 0;
  return {
    width: parseFloat(style.outlineWidth),
    style: style.outlineStyle,
    colour: style.outlineColor,
    background: opaque(inside ? element : element.parentElement),
  };
}

// Colours as "rgb(r, g, b)" or "rgba(r, g, b, a)" over white; WCAG's contrast ratio.
function contrast(first, second) {
  const channels = (text) => {
    const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
    return [r, g, b].map((value) => value * a + 255 * (1 - a));
  };
  const luminance = (text) => {
    const [r, g, b] = channels(text).map((value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

test('the contrast check of the focus test reads colours as WCAG does', () => {
  assert.equal(contrast('rgb(0, 0, 0)', 'rgb(255, 255, 255)'), 21);
  assert.equal(contrast('rgb(255, 255, 255)', 'rgba(0, 0, 0, 0)'), 1);
  assert.equal(contrast('rgb(118, 118, 118)', 'rgb(255, 255, 255)').toFixed(2), '4.54');
});

// A sample of controls (with the click that shows it, if any): the header, the section
// bar, list rows, fields, buttons in the main column and in a dialog, a report cell and
// the start page's button.
const FOCUSED = [
  ['index.html', '#start-btn'],
  ['home.html', '.menu-btn >> nth=0'],
  ['customers.html', '.app-header .back-link'],
  ['customers.html', '#reorder-toggle'],
  ['customers.html', '.site-search-input'],
  ['monthly-inspection.html?month=2026-07', '.inspection-site-link >> nth=0'],
  ['monthly-inspection.html?month=2026-07', '.month-nav-btn >> nth=0'],
  ['inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=datetime', '.inspection-section-nav-item >> nth=1'],
  ['inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=datetime', '.weather-option input >> nth=0'],
  ['site-form.html?companyId=c1&siteId=s1', '.form-group input >> nth=0'],
  ['inspector-info.html', '#save-btn'],
  ['customers.html', DIALOG.answer('cancel'), CUSTOMERS_DELETE],
  ['monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07', '[data-field="noteLine-0"]'],
];

test('the keyboard focus shows a solid ring of at least 2 px with 3:1 contrast on what it is drawn on', async (t) => {
  const opened = await openOffice(t);
  const { page } = opened;
  const rings = {};
  for (const [path, selector, opening] of FOCUSED) {
    await showPage(opened, path);
    if (opening) await page.click(opening);
    // A key press first: the focus then counts as the keyboard's, as after Tab.
    await page.keyboard.press('Shift');
    await page.locator(selector).focus();
    const ring = await page.evaluate(focusRing);
    const seen = { width: ring.width >= 2, style: ring.style, contrast: contrast(ring.colour, ring.background) >= 3 };
    // The colours are kept only where they fail, to be named in the message.
    rings[`${path} ${selector}`] = seen.contrast ? seen : { ...seen, colours: [ring.colour, ring.background] };
  }
  const expected = Object.fromEntries(Object.keys(rings).map((key) => [key, { width: true, style: 'solid', contrast: true }]));
  assert.deepEqual(rings, expected);
});

// 150 % of a 1366×768 screen: the window's 1366×768 device pixels hold 911×512 CSS pixels.
test('at 150 % zoom on a 1366×768 screen no page scrolls sideways', async (t) => {
  const opened = await openOffice(t);
  const { page } = opened;
  const devtools = await opened.context.newCDPSession(page);
  await devtools.send('Emulation.setDeviceMetricsOverride', { width: 911, height: 512, deviceScaleFactor: 1.5, mobile: false });
  const sideways = {};
  for (const [path, shown] of PAGES) {
    await showPage(opened, path, shown);
    const seen = await page.evaluate(() => ({
      ratio: window.devicePixelRatio,
      width: document.documentElement.clientWidth,
      scrollWidth: document.documentElement.scrollWidth,
    }));
    assert.deepEqual([seen.ratio, seen.width], [1.5, 911], path);
    if (seen.scrollWidth > seen.width) sideways[path] = seen.scrollWidth;
  }
  assert.deepEqual(sideways, {});
});
