// Picture files for the photo tests, made by the test itself: pictures drawn on a canvas
// of the page (four coloured quarters, so that a turn shows), a JPEG given an EXIF
// orientation, and the bad files the program must refuse.

// Top left red, top right green, bottom left blue, bottom right yellow.
export const QUARTERS = { topLeft: [255, 0, 0], topRight: [0, 255, 0], bottomLeft: [0, 0, 255], bottomRight: [255, 255, 0] };

// Runs in the page: a picture of width × height in the type's format (image/jpeg,
// image/png, image/webp) as base64. Self-contained, so that the window's driver can
// send its source text.
export async function pictureBase64({ width, height, type, quarters }) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  const halfX = Math.floor(width / 2);
  const halfY = Math.floor(height / 2);
  const fill = ([r, g, b], x, y, w, h) => {
    context.fillStyle = `rgb(${r}, ${g}, ${b})`;
    context.fillRect(x, y, w, h);
  };
  fill(quarters.topLeft, 0, 0, halfX, halfY);
  fill(quarters.topRight, halfX, 0, width - halfX, halfY);
  fill(quarters.bottomLeft, 0, halfY, halfX, height - halfY);
  fill(quarters.bottomRight, halfX, halfY, width - halfX, height - halfY);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, type, 0.9));
  if (!blob || blob.type !== type) throw new Error('the browser cannot write ' + type);
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

// The picture drawn by the window's own canvas (a WebDriver session of it), as the
// file's bytes.
export async function drawInWindow(session, width, height) {
  const base64 = await session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    (${pictureBase64})(arguments[0]).then(done, (error) => done('failed: ' + error));`,
    [{ width, height, type: 'image/jpeg', quarters: QUARTERS }],
  );
  if (base64.startsWith('failed')) throw new Error(`the window could not draw a picture: ${base64}`);
  return Buffer.from(base64, 'base64');
}

// The picture drawn in a Chromium page, as the file's bytes.
export async function drawPicture(page, { width, height, type = 'image/jpeg' }) {
  return Buffer.from(await page.evaluate(pictureBase64, { width, height, type, quarters: QUARTERS }), 'base64');
}

// The JPEG with an EXIF segment saying how the camera was held (1 upright, 6 turned a
// quarter to the right, 3 upside down, 8 a quarter to the left), as cameras write it.
export function withOrientation(jpeg, orientation) {
  const tiff = Buffer.from([
    0x4d,
    0x4d,
    0x00,
    0x2a,
    0x00,
    0x00,
    0x00,
    0x08, // big-endian TIFF, first directory at 8
    0x00,
    0x01, // one entry
    0x01,
    0x12,
    0x00,
    0x03,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    orientation,
    0x00,
    0x00, // Orientation, SHORT, 1
    0x00,
    0x00,
    0x00,
    0x00, // no next directory
  ]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const length = Buffer.alloc(2);
  length.writeUInt16BE(payload.length + 2);
  return Buffer.concat([jpeg.subarray(0, 2), Buffer.from([0xff, 0xe1]), length, payload, jpeg.subarray(2)]);
}

// A PNG whose header declares width × height and holds no pixels: enough for the size
// check, never decodable.
export function pngHeaderOnly(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(13);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    length,
    Buffer.from('IHDR'),
    header,
    Buffer.alloc(4),
  ]);
}

// A JPEG whose coded picture is lost: its headers name a size, and an end follows them
// where the picture's data should be.
export function damagedJpeg(jpeg) {
  const scan = jpeg.indexOf(Buffer.from([0xff, 0xda]));
  return Buffer.concat([jpeg.subarray(0, scan), Buffer.from([0xff, 0xd9])]);
}

// Runs in the page: what it shows of a stored image, its size and the colours at the
// middle of its four quarters (each rounded to the nearest of the four colours, JPEG's
// rounding left out). Self-contained, for the window's driver too.
export async function pictureQuarters(source) {
  const image = new Image();
  image.src = source;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const at = (fx, fy) =>
    Array.from(context.getImageData(Math.floor(canvas.width * fx), Math.floor(canvas.height * fy), 1, 1).data)
      .slice(0, 3)
      .map((value) => (value > 127 ? 255 : 0));
  return {
    width: canvas.width,
    height: canvas.height,
    topLeft: at(0.25, 0.25),
    topRight: at(0.75, 0.25),
    bottomLeft: at(0.25, 0.75),
    bottomRight: at(0.75, 0.75),
  };
}

export function imageQuarters(page, dataAddress) {
  return page.evaluate(pictureQuarters, dataAddress);
}

// The quarters of the pictures drawn by pictureBase64 after a camera's quarter turn to
// the right (EXIF orientation 6) has been undone.
export const TURNED_BACK = {
  topLeft: QUARTERS.bottomLeft,
  topRight: QUARTERS.topLeft,
  bottomLeft: QUARTERS.bottomRight,
  bottomRight: QUARTERS.topRight,
};

// A photo document as the notes section stores it: a JPEG data address of a small
// quartered picture, its size, the caption and the place in the order.
export async function storedPhoto(page, sortOrder, caption = '', { width = 160, height = 120 } = {}) {
  const image = await page.evaluate(
    ({ width, height, quarters }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      const corners = [
        [quarters.topLeft, 0, 0],
        [quarters.topRight, 1, 0],
        [quarters.bottomLeft, 0, 1],
        [quarters.bottomRight, 1, 1],
      ];
      for (const [[r, g, b], x, y] of corners) {
        context.fillStyle = `rgb(${r}, ${g}, ${b})`;
        context.fillRect((x * width) / 2, (y * height) / 2, width / 2, height / 2);
      }
      return canvas.toDataURL('image/jpeg', 0.85);
    },
    { width, height, quarters: QUARTERS },
  );
  const added = new Date(2026, 6, 1, 9, sortOrder);
  return { image, width, height, caption, sortOrder, createdAt: added, updatedAt: added };
}

// { path: document } of `captions.length` photos under the record, in that order.
export async function storedPhotos(page, recordPath, captions) {
  const docs = {};
  for (const [index, caption] of captions.entries()) docs[`${recordPath}/photos/p${index + 1}`] = await storedPhoto(page, index, caption);
  return docs;
}
