// The past records in the real window: the table and the charts of a site's months in
// WebKitGTK, with the report reached from a row and the way back. Leaves screenshots of
// the table and of the charts.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { outputFolder } from '../support/paths.js';
import { HISTORY_DOCS, historyPath } from '../support/past-records.js';
import { startAtHome } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const READY = '#past-records[data-state="ready"]';

test('the past records show in the window with their charts and lead to a report and back', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  await user.writeDocs(HISTORY_DOCS);

  await user.open(`${historyPath()}&v=${APP_VERSION}`);
  await user.waitFor(`document.querySelector('${READY}') !== null`);
  const shown = await session.executeScript(`return [
    document.querySelectorAll('#past-records-table tbody tr').length,
    document.querySelector('tr[data-month="2026-06"]').cells[3].textContent,
    document.querySelector('.past-records-year-ago th').textContent,
    [...document.querySelectorAll('[data-chart="demand"] circle')].map((dot) => dot.dataset.month + '=' + dot.dataset.value).join(' '),
    document.querySelector('[data-chart="demand"] figcaption p').textContent,
    document.querySelector('[data-chart="demand"] svg').getBoundingClientRect().height > 100,
  ]`);
  assert.deepEqual(shown, [
    13,
    '6/5',
    '2025年7月前年同月',
    '2024-09=40 2025-01=140 2025-07=80 2025-08=90 2025-09=80 2026-05=120 2026-06=100',
    '最高 140 kW（2025年1月）',
    true,
  ]);
  await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.writeFile(path.join(outputFolder, 'window-past-records.png'), await session.screenshot());
  await session.executeAsyncScript(`const done = arguments[0]; document.querySelector('.past-records-charts').scrollIntoView();
    requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
  await fs.writeFile(path.join(outputFolder, 'window-past-records-charts.png'), await session.screenshot());

  await user.click('tr[data-month="2026-06"] [data-link="report"]');
  await user.waitForUrl(/monthly-report-print\.html/);
  await user.shows('変圧器異常なし');
  await user.click('#back-link');
  await user.waitForUrl(/section=history/);
  await user.waitFor(`document.querySelector('${READY}') !== null`);
  assert.match(await session.currentUrl(), /month=2026-07&section=history/);
  assert.equal(await user.noDialog(), true);
  await session.deleteSession();
});
