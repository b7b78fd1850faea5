// Chromium's PDF of a page as printed (print media, A4 unless the page's own @page says
// otherwise), written into the test output folder and read back with poppler's tools.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { outputFolder } from './paths.js';

const run = promisify(execFile);

// Answers { pages, size, text, drawnText, file }: the page count, pdfinfo's page size
// line, the text laid out as on paper, and the text in the order drawn (each cell's
// text together, also when it wraps beside other cells).
export async function printToPdf(page, name) {
  await fs.mkdir(outputFolder, { recursive: true });
  const file = path.join(outputFolder, name);
  await page.emulateMedia({ media: 'print' });
  await page.pdf({ path: file, format: 'A4', preferCSSPageSize: true, printBackground: true });
  await page.emulateMedia({ media: 'screen' });
  const { stdout: info } = await run('pdfinfo', [file]);
  const { stdout: text } = await run('pdftotext', ['-layout', file, '-']);
  const { stdout: drawnText } = await run('pdftotext', ['-raw', file, '-']);
  return { pages: Number(info.match(/^Pages:\s+(\d+)/m)[1]), size: info.match(/^Page size:\s+(.*)$/m)[1], text, drawnText, file };
}

// The laid-out text of one page (counted from 1) of the PDF; '-raw' gives it in the
// order drawn.
export async function pdfPageText(file, number, mode = '-layout') {
  const { stdout } = await run('pdftotext', ['-f', String(number), '-l', String(number), mode, file, '-']);
  return stdout;
}

// The words of one page with their places (in points), as pdftotext finds them: the top
// left corner (x, y) and the box (xMin, yMin, xMax, yMax).
export async function pdfWords(file, number) {
  const { stdout } = await run('pdftotext', ['-f', String(number), '-l', String(number), '-bbox', file, '-']);
  return [...stdout.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
    ([, xMin, yMin, xMax, yMax, word]) => ({
      x: Number(xMin),
      y: Number(yMin),
      xMin: Number(xMin),
      yMin: Number(yMin),
      xMax: Number(xMax),
      yMax: Number(yMax),
      word,
    }),
  );
}

// The same words in the same order, none moved by a point or more.
export function assertSameLayout(actual, expected) {
  assert.deepEqual(
    actual.map(({ word }) => word),
    expected.map(({ word }) => word),
  );
  actual.forEach(({ x, y, word }, index) => {
    assert.ok(Math.abs(x - expected[index].x) < 1 && Math.abs(y - expected[index].y) < 1, `${word} moved`);
  });
}

// The texts of one page as a reader sees them run together: pdftotext's words joined
// where one ends where the next begins on the same line (it splits a text where the
// font changes, as between digits and kanji), each with the box of all its words.
// Texts apart by a space or more stay apart.
export async function pdfTexts(file, number) {
  const texts = [];
  for (const word of await pdfWords(file, number)) {
    const last = texts[texts.length - 1];
    const sameLine = last && word.yMin < last.yMax && word.yMax > last.yMin;
    if (sameLine && word.xMin >= last.xMax - 0.5 && word.xMin - last.xMax < 1) {
      Object.assign(last, {
        word: last.word + word.word,
        xMax: word.xMax,
        yMin: Math.min(last.yMin, word.yMin),
        yMax: Math.max(last.yMax, word.yMax),
      });
    } else {
      texts.push({ ...word });
    }
  }
  return texts;
}
