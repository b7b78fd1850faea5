// What a reader sees in a picture of a page. A printed page is drawn by poppler's
// pdftoppm, in grey, and looked at where the PDF puts a text (pdftotext's word boxes): how
// much white lies between the text and the nearest line or text beside it, above and
// below it. A screen's picture is read by the page's own engine on a canvas: how a field
// looks there.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);
const POINTS_PER_INCH = 72;
// A pixel darker than this is ink (0 black, 255 white).
const INK_LEVEL = 160;

// One page (counted from 1) at `dpi`, as { width, height, pixels, scale }: one byte a
// pixel, row by row; `scale` turns the PDF's points into pixels.
export async function pagePicture(file, number, dpi = 200) {
  const { stdout } = await run('pdftoppm', ['-f', String(number), '-l', String(number), '-r', String(dpi), '-gray', file], {
    encoding: 'buffer',
    maxBuffer: 256 * 1024 * 1024,
  });
  // A binary PGM: "P5", width, height, the largest value, one white-space byte, the pixels.
  const header = stdout
    .subarray(0, 64)
    .toString('latin1')
    .match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  if (!header) throw new Error(`pdftoppm gave no grey picture of page ${number} of ${file}`);
  const [text, width, height] = header;
  return { width: Number(width), height: Number(height), pixels: stdout.subarray(text.length), scale: dpi / POINTS_PER_INCH };
}

const isInk = (picture, x, y) => picture.pixels[y * picture.width + x] < INK_LEVEL;

function inkInColumn(picture, x, top, bottom) {
  for (let y = top; y <= bottom; y += 1) if (isInk(picture, x, y)) return true;
  return false;
}

function inkInRow(picture, y, left, right) {
  for (let x = left; x <= right; x += 1) if (isInk(picture, x, y)) return true;
  return false;
}

// A row drawn as a line across the columns left..right: nearly all of it ink.
function ruledRow(picture, y, left, right) {
  let ink = 0;
  for (let x = left; x <= right; x += 1) if (isInk(picture, x, y)) ink += 1;
  return ink >= 0.9 * (right - left + 1);
}

// The box of a word (pdftotext's points) in whole pixels.
function pixelBox(picture, word) {
  return {
    left: Math.floor(word.xMin * picture.scale),
    right: Math.ceil(word.xMax * picture.scale),
    top: Math.floor(word.yMin * picture.scale),
    bottom: Math.ceil(word.yMax * picture.scale),
  };
}

// The rows of the word's own line of text: those of its box between the ruled lines
// nearest to its middle (a font's box may reach into the next row of the form).
function textRows(picture, box) {
  const middle = Math.round((box.top + box.bottom) / 2);
  let top = middle;
  let bottom = middle;
  while (top > box.top && !ruledRow(picture, top - 1, box.left, box.right)) top -= 1;
  while (bottom < box.bottom && !ruledRow(picture, bottom + 1, box.left, box.right)) bottom += 1;
  return { top, bottom };
}

// A column drawn as a line down the word's rows: ink in every one of them, which no glyph is.
function ruledColumn(picture, x, top, bottom) {
  for (let y = top; y <= bottom; y += 1) if (!isInk(picture, x, y)) return false;
  return true;
}

// White pixels beside the word's ink: from its first and last inked column to the next
// ink on the left and on the right (a cell's line or the next text), looked for in the
// rows of the word's line of text, where the lines above and below it cannot count. A
// line of the cell inside the word's box is not the word's ink. Infinity on a side with
// no ink within `reach` pixels.
export function sideClearance(picture, word, reach = 80) {
  const box = pixelBox(picture, word);
  const { top, bottom } = textRows(picture, box);
  const inked = [];
  for (let x = box.left; x <= box.right; x += 1) {
    if (inkInColumn(picture, x, top, bottom) && !ruledColumn(picture, x, top, bottom)) inked.push(x);
  }
  if (inked.length === 0) throw new Error(`no ink where the PDF puts ${word.word}`);
  const first = inked[0];
  const last = inked[inked.length - 1];
  const gap = (start, step) => {
    for (let distance = 0; distance < reach; distance += 1) {
      if (inkInColumn(picture, start + step * (distance + 1), top, bottom)) return distance;
    }
    return Infinity;
  };
  return { left: gap(first, -1), right: gap(last, 1) };
}

// White pixels between the word's ink and the ruled lines above and below it, within
// the word's columns: the line above is the lowest ruled row above the word's middle,
// the line below the highest one under it. A line striking through the text leaves no
// white on that side (0).
export function ruledClearance(picture, word, reach = 60) {
  const box = pixelBox(picture, word);
  const middle = Math.round((box.top + box.bottom) / 2);
  let above = null;
  let below = null;
  for (let y = middle; y > middle - reach && above === null; y -= 1) if (ruledRow(picture, y, box.left, box.right)) above = y;
  for (let y = middle; y < middle + reach && below === null; y += 1) if (ruledRow(picture, y, box.left, box.right)) below = y;
  if (above === null || below === null) throw new Error(`no ruled lines above and below ${word.word}`);
  let firstInk = null;
  let lastInk = null;
  for (let y = above + 1; y < below; y += 1) {
    if (!inkInRow(picture, y, box.left, box.right)) continue;
    if (firstInk === null) firstInk = y;
    lastInk = y;
  }
  if (firstInk === null) throw new Error(`no ink of ${word.word} between its lines`);
  return { top: firstInk - above - 1, bottom: below - lastInk - 1, lineGap: below - above - 1 };
}

// Runs in a page: how a field of the page looks in a PNG picture of it (base64, one pixel
// a CSS pixel of the viewport): `outlined` when the picture shows the field's upper
// border where the page has it (so that the picture is of the page as it is now, which
// a window paints a moment after it has changed), and `ink`, the pixels darker than a
// light grey where the field draws its text (inside its border and padding, short of
// `endGap` pixels at its end, where a date field may have its calendar button). The
// picture is read on a canvas, by the page's own engine. Self-contained, so that it can
// also be sent to the window as script text.
export async function fieldInPicture({ base64, selector, endGap = 0 }) {
  const field = document.querySelector(selector);
  const box = field.getBoundingClientRect();
  const style = getComputedStyle(field);
  const side = (name) => parseFloat(style[`border${name}Width`]) + parseFloat(style[`padding${name}`]);
  const picture = new Image();
  picture.src = `data:image/png;base64,${base64}`;
  await picture.decode();
  const canvas = document.createElement('canvas');
  canvas.width = picture.naturalWidth;
  canvas.height = picture.naturalHeight;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(picture, 0, 0);
  const pixels = (left, top, width, height) => {
    const x = Math.round(left);
    const y = Math.round(top);
    if (x < 0 || y < 0 || x + width > canvas.width || y + height > canvas.height) throw new Error(`${selector} is not in the picture`);
    return context.getImageData(x, y, Math.max(1, Math.round(width)), Math.max(1, Math.round(height))).data;
  };
  const border = style.borderTopColor.match(/\d+/g).slice(0, 3).map(Number);
  const edge = pixels(box.left + box.width * 0.2, box.top, box.width * 0.6, 1);
  let matching = 0;
  for (let at = 0; at < edge.length; at += 4) {
    if (border.every((value, channel) => Math.abs(edge[at + channel] - value) <= 24)) matching += 1;
  }
  const text = pixels(
    box.left + side('Left'),
    box.top + side('Top'),
    box.width - side('Left') - side('Right') - endGap,
    box.height - side('Top') - side('Bottom'),
  );
  let ink = 0;
  for (let at = 0; at < text.length; at += 4) if ((text[at] + text[at + 1] + text[at + 2]) / 3 < 200) ink += 1;
  return { outlined: matching >= 0.9 * (edge.length / 4), ink };
}
