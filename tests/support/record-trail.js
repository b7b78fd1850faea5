// The record's trail as tests build and look at it: a signature drawn as a PNG data
// address in the page, and the ink a printed sheet has in its 担当者 box.
import { pagePicture } from './ink.js';
import { pdfWords } from './pdf.js';

// Runs in a page: a PNG data address of a signature drawn in `colour` (a thick zigzag
// across a 300 × 100 canvas, transparent around it).
export function drawnSignature(colour = '#1a237e') {
  const canvas = document.createElement('canvas');
  canvas.width = 300;
  canvas.height = 100;
  const context = canvas.getContext('2d');
  context.strokeStyle = colour;
  context.lineWidth = 14;
  context.beginPath();
  context.moveTo(10, 80);
  for (let x = 10; x <= 290; x += 40) context.lineTo(x, x % 80 === 10 ? 20 : 80);
  context.stroke();
  return canvas.toDataURL('image/png');
}

// The dark pixels in the 担当者 box of a page (counted from 1): under the label, inside the
// box's lines (the label's own columns, a stamp's height below it).
export async function receiptBoxInk(file, number = 1) {
  const label = (await pdfWords(file, number)).find(({ word }) => word === '担当者');
  if (!label) throw new Error('no 担当者 on the sheet');
  const picture = await pagePicture(file, number, 150);
  const left = Math.ceil((label.xMin + 1) * picture.scale);
  const right = Math.floor((label.xMax - 1) * picture.scale);
  const top = Math.ceil((label.yMax + 3) * picture.scale);
  const bottom = Math.floor((label.yMax + 24) * picture.scale);
  let ink = 0;
  for (let y = top; y <= bottom; y += 1) {
    for (let x = left; x <= right; x += 1) if (picture.pixels[y * picture.width + x] < 100) ink += 1;
  }
  return { ink, area: (right - left + 1) * (bottom - top + 1) };
}
