/*
 * Photos as the program keeps them: a picture file (JPEG, PNG or WebP) checked, decoded
 * upright (the camera's orientation applied) and scaled in the page to at most
 * `LONG_SIDE_PX` on its long side, as a JPEG data address that the store and the export
 * carry as text. A file that cannot be taken is refused with the message to show.
 * Publishes `PhotoImages`.
 */
(function (global) {
  'use strict';

  const MAX_PHOTOS = 12;
  const MAX_FILE_BYTES = 30 * 1024 * 1024;
  const MAX_PIXELS = 100 * 1000 * 1000;
  const LONG_SIDE_PX = 1600;
  const JPEG_QUALITY = 0.85;
  const CAPTION_MAX_LENGTH = 60;
  const ACCEPT = 'image/jpeg,image/png,image/webp';

  const MESSAGES = {
    notImage: (name) => '「' + name + '」は JPEG・PNG・WebP の画像ではないため追加できません。',
    damaged: (name) => '「' + name + '」は画像として読み込めません（ファイルが壊れている可能性があります）。',
    unreadable: (name) => '「' + name + '」を読み取れませんでした（ファイルが移動・削除されたか、開けない場所にあります）。',
    fileTooLarge: (name) => '「' + name + '」は 30 MB を超えているため追加できません。',
    tooManyPixels: (name) => '「' + name + '」は画素数が 1 億（100 メガピクセル）を超えているため追加できません。',
    tooMany: (room) =>
      '写真は 1 か月に ' + MAX_PHOTOS + ' 枚までです。' + (room > 0 ? 'あと ' + room + ' 枚追加できます。' : 'これ以上は追加できません。'),
  };

  // A file refused, with the message that says why.
  class PhotoError extends Error {
    constructor(message) {
      super(message);
      this.name = 'PhotoError';
    }
  }

  // ---- What the file is, from its first bytes ----------------------------------------------

  const startsWith = (bytes, signature, at = 0) => signature.every((value, index) => bytes[at + index] === value);
  const ascii = (bytes, at, text) =>
    startsWith(
      bytes,
      Array.from(text, (c) => c.charCodeAt(0)),
      at,
    );
  const u16be = (bytes, at) => (bytes[at] << 8) | bytes[at + 1];
  const u16le = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
  const u24le = (bytes, at) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
  const u32be = (bytes, at) => ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];

  // The EXIF orientation (1 to 8) of a TIFF block between `start` and `end`: the entry
  // 0x0112 of its first directory; 1 (upright) when it has none.
  function exifOrientation(bytes, start, end) {
    const little = ascii(bytes, start, 'II');
    if (!little && !ascii(bytes, start, 'MM')) return 1;
    const u16 = (at) => (little ? u16le(bytes, at) : u16be(bytes, at));
    const directory = start + (little ? u16le(bytes, start + 4) + u16le(bytes, start + 6) * 0x10000 : u32be(bytes, start + 4));
    if (directory + 2 > end) return 1;
    for (let entry = directory + 2, count = u16(directory); count > 0 && entry + 12 <= end; entry += 12, count -= 1) {
      if (u16(entry) !== 0x0112) continue;
      const value = u16(entry + 8);
      return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
  }

  // A JPEG's size is in its first start-of-frame segment (SOF0 to SOF15 but DHT, JPG,
  // DAC); the camera's orientation, in the EXIF segment before it. Answers { size,
  // orientation }, or null when there is no frame header.
  function jpegHeader(bytes) {
    let at = 2;
    let orientation = 1;
    while (at + 9 < bytes.length) {
      if (bytes[at] !== 0xff) return null;
      const marker = bytes[at + 1];
      if (marker === 0xff) {
        at += 1;
        continue;
      }
      if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
        at += 2;
        continue;
      }
      if (marker === 0xd9 || marker === 0xda) return null;
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return { size: { height: u16be(bytes, at + 5), width: u16be(bytes, at + 7) }, orientation };
      }
      const end = at + 2 + u16be(bytes, at + 2);
      if (marker === 0xe1 && ascii(bytes, at + 4, 'Exif\0\0')) orientation = exifOrientation(bytes, at + 10, Math.min(end, bytes.length));
      at = end;
    }
    return null;
  }

  function webpSize(bytes) {
    if (ascii(bytes, 12, 'VP8X')) return { width: u24le(bytes, 24) + 1, height: u24le(bytes, 27) + 1 };
    if (ascii(bytes, 12, 'VP8L') && bytes[20] === 0x2f) {
      const bits = bytes[21] | (bytes[22] << 8) | (bytes[23] << 16) | (bytes[24] << 24);
      return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
    }
    if (ascii(bytes, 12, 'VP8 ') && startsWith(bytes, [0x9d, 0x01, 0x2a], 23)) {
      return { width: u16le(bytes, 26) & 0x3fff, height: u16le(bytes, 28) & 0x3fff };
    }
    return null;
  }

  // { type, size } of a JPEG, PNG or WebP file's bytes (size null when its header is
  // damaged; a JPEG's also its `orientation`), or null for anything else.
  function sniff(bytes) {
    if (startsWith(bytes, [0xff, 0xd8, 0xff])) {
      const header = jpegHeader(bytes);
      return { type: 'image/jpeg', size: header && header.size, orientation: header ? header.orientation : 1 };
    }
    if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) {
      const size = ascii(bytes, 12, 'IHDR') ? { width: u32be(bytes, 16), height: u32be(bytes, 20) } : null;
      return { type: 'image/png', size };
    }
    if (ascii(bytes, 0, 'RIFF') && ascii(bytes, 8, 'WEBP')) return { type: 'image/webp', size: webpSize(bytes) };
    return null;
  }

  // ---- Decoding and scaling -------------------------------------------------------------

  // The picture decoded upright; with `size`, scaled to it by the decoder as well.
  async function decode(blob, size = null) {
    const options = { imageOrientation: 'from-image' };
    if (size) Object.assign(options, { resizeWidth: size.width, resizeHeight: size.height, resizeQuality: 'medium' });
    try {
      return await global.createImageBitmap(blob, options);
    } catch (error) {
      return null;
    }
  }

  function canvasBlob(canvas) {
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', JPEG_QUALITY));
  }

  function dataAddress(blob) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
  }

  // The size a picture of width × height is stored at: its long side at most LONG_SIDE_PX.
  function scaledSize(width, height) {
    const scale = Math.min(1, LONG_SIDE_PX / Math.max(width, height));
    return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
  }

  // The stored form of a picture file: { image (a JPEG data address), width, height }.
  // Rejects with a PhotoError whose message names the file when it cannot be taken.
  async function prepare(file) {
    const name = file.name || '画像';
    if (file.size > MAX_FILE_BYTES) throw new PhotoError(MESSAGES.fileTooLarge(name));
    // A file moved, removed or changed since it was chosen, or on a drive gone away,
    // cannot be read: that is the file's fault, not the store's.
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      throw new PhotoError(MESSAGES.unreadable(name));
    }
    const kind = sniff(bytes);
    if (!kind) throw new PhotoError(MESSAGES.notImage(name));
    if (!kind.size || kind.size.width === 0 || kind.size.height === 0) throw new PhotoError(MESSAGES.damaged(name));
    if (kind.size.width * kind.size.height > MAX_PIXELS) throw new PhotoError(MESSAGES.tooManyPixels(name));
    const blob = new Blob([bytes], { type: kind.type });
    // A large JPEG is scaled while it is decoded, which spares drawing the whole picture
    // once more; a quarter turn (orientations 5 to 8) makes its upright width its height.
    const turned = kind.type === 'image/jpeg' && kind.orientation >= 5;
    const upright = scaledSize(turned ? kind.size.height : kind.size.width, turned ? kind.size.width : kind.size.height);
    const scaledWhileDecoded = kind.type === 'image/jpeg' && upright.width * upright.height < kind.size.width * kind.size.height;
    let bitmap = await decode(blob, scaledWhileDecoded ? upright : null);
    if (bitmap && scaledWhileDecoded && (bitmap.width !== upright.width || bitmap.height !== upright.height)) {
      // The engine turned the picture after scaling it: decoded whole instead.
      bitmap.close();
      bitmap = await decode(blob);
    }
    if (!bitmap || bitmap.width === 0 || bitmap.height === 0) throw new PhotoError(MESSAGES.damaged(name));
    const size = scaledSize(bitmap.width, bitmap.height);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    // A transparent PNG is laid on white: JPEG has no transparency.
    context.fillStyle = '#fff';
    context.fillRect(0, 0, size.width, size.height);
    context.imageSmoothingQuality = 'high';
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    bitmap.close();
    const jpeg = await canvasBlob(canvas);
    if (!jpeg) throw new PhotoError(MESSAGES.damaged(name));
    return { image: await dataAddress(jpeg), width: size.width, height: size.height };
  }

  // A caption as stored: text of at most CAPTION_MAX_LENGTH characters (not UTF-16 units).
  function normalizeCaption(value) {
    const text = value === null || value === undefined ? '' : String(value);
    return Array.from(text).slice(0, CAPTION_MAX_LENGTH).join('');
  }

  // Whether a stored image is one the program made (a JPEG data address); anything else
  // is never put into an image element.
  function isStoredImage(value) {
    return typeof value === 'string' && value.startsWith('data:image/jpeg;base64,');
  }

  global.PhotoImages = {
    MAX_PHOTOS,
    MAX_FILE_BYTES,
    MAX_PIXELS,
    LONG_SIDE_PX,
    CAPTION_MAX_LENGTH,
    ACCEPT,
    MESSAGES,
    PhotoError,
    sniff,
    scaledSize,
    prepare,
    normalizeCaption,
    isStoredImage,
  };
})(window);
