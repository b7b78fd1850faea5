/*
 * The data file: everything the store holds as one file, and the reading of such a
 * file, checked whole. The data page exports and imports it; the program's own backups
 * are the same file.
 *
 * The file is UTF-8 JSON, named belmora-data-YYYYMMDD-HHMM.json (local time):
 *
 *   {"format":"belmora-data",            what the file is
 *    "formatVersion":1,                  raised whenever an older reader could misread the file
 *    "programVersion":"1.2.3",           APP_VERSION of the program that wrote it
 *    "exportedAt":"2026-07-15T01:00:00.000Z",
 *    "documentCount":65301,              how many documents follow (optional; a reader that
 *                                        finds it checks it), on the first line, where the
 *                                        program's backup list reads it
 *    "meta":[{"key":"demoSeeded","value":true}],        the store's meta rows
 *    "documents":[                                      every document of the local user,
 *      {"path":"users/local-user","data":{...}},        in path order, one to a line
 *      {"path":"users/local-user/companies/…","data":{...}}
 *    ]}
 *
 * Values (document fields at every depth, meta values) are written as JSON writes them,
 * except the ones JSON cannot carry, which become a map with a "$type" key:
 *
 *   {"$type":"timestamp","value":"2026-07-15T01:00:00.000Z"}   a date-time (value null: an invalid date)
 *   {"$type":"number","value":"NaN"}                          also "Infinity", "-Infinity", "-0"
 *   {"$type":"undefined"}                                     a field or array entry holding undefined
 *   {"$type":"map","value":{...}}                             a stored map that has a "$type" field of its
 *                                                             own: its fields go in "value", so that they
 *                                                             are never read as one of the forms above
 *
 * A reader refuses a "$type" map of any other form. Reading checks the whole file
 * before the store is touched; replacing is one transaction (LocalDb.replaceAll).
 *
 * Publishes `DataFile`.
 */
(function (global) {
  'use strict';

  const FORMAT_NAME = 'belmora-data';
  const FORMAT_VERSION = 1;
  const TYPE_KEY = '$type';
  // Guards the page's memory: the whole file is read as one text. An office of 65,000
  // documents with every section filled writes about 190 MB; the limit leaves room
  // above that and stays below the longest text a page script can hold (2^29 characters).
  const MAX_FILE_MB = 400;
  const MAX_FILE_BYTES = MAX_FILE_MB * 1024 * 1024;
  const DOCUMENTS_PER_PART = 500;
  const CHUNK_CHARACTERS = 8 * 1024 * 1024;
  const SHOWN_PATH_LENGTH = 120;
  // The store's documents nest a few levels (a section, its transformers, a phase); a
  // file nesting deeper than this is refused before its values are read, which would
  // otherwise exhaust the page's stack.
  const MAX_DEPTH = 100;

  const hasOwn = (value, key) => Object.prototype.hasOwnProperty.call(value, key);
  // The store's and the parser's objects all come from this page, so instanceof serves.
  const isDate = (value) => value instanceof Date;
  const isPlainMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value) && !isDate(value);

  // ---- Values ----------------------------------------------------------------------------

  const SPECIAL_NUMBERS = { NaN: Number.NaN, Infinity: Number.POSITIVE_INFINITY, '-Infinity': Number.NEGATIVE_INFINITY, '-0': -0 };
  const ISO_TIME = /^(?:\d{4}|[+-]\d{6})-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

  function encodeNumber(value) {
    if (Number.isFinite(value) && !Object.is(value, -0)) return value;
    return { [TYPE_KEY]: 'number', value: Object.is(value, -0) ? '-0' : String(value) };
  }

  // A stored value as JSON can carry it (see the table at the top). Maps and arrays are
  // changed in place: the store hands out copies (and writes every value as a copy of its
  // own, so no object sits twice in a document), and an office of 65,000 documents is
  // encoded much faster when its millions of values are not copied once more.
  function encodeValue(value) {
    if (value === undefined) return { [TYPE_KEY]: 'undefined' };
    if (value === null || typeof value === 'string' || typeof value === 'boolean') return value;
    if (typeof value === 'number') return encodeNumber(value);
    if (isDate(value)) return { [TYPE_KEY]: 'timestamp', value: Number.isNaN(value.getTime()) ? null : value.toISOString() };
    if (Array.isArray(value)) {
      for (let i = 0; i < value.length; i += 1) value[i] = encodeValue(value[i]);
      return value;
    }
    if (typeof value === 'object') {
      for (const key of Object.keys(value)) value[key] = encodeValue(value[key]);
      return hasOwn(value, TYPE_KEY) ? { [TYPE_KEY]: 'map', value } : value;
    }
    throw new Error('書き出せない種類の値があります（' + typeof value + '）。');
  }

  class BadValue extends Error {}
  class TooDeep extends Error {}

  function hasExactKeys(map, keys) {
    const own = Object.keys(map);
    return own.length === keys.length && keys.every((key) => hasOwn(map, key));
  }

  function decodeTimestamp(text) {
    if (text === null) return new Date(Number.NaN);
    const date = typeof text === 'string' && ISO_TIME.test(text) ? new Date(text) : null;
    if (!date || Number.isNaN(date.getTime()) || date.toISOString() !== text) throw new BadValue();
    return date;
  }

  function decodeTyped(map, depth) {
    const type = map[TYPE_KEY];
    if (type === 'timestamp' && hasExactKeys(map, [TYPE_KEY, 'value'])) return decodeTimestamp(map.value);
    if (type === 'number' && hasExactKeys(map, [TYPE_KEY, 'value']) && hasOwn(SPECIAL_NUMBERS, map.value))
      return SPECIAL_NUMBERS[map.value];
    if (type === 'undefined' && hasExactKeys(map, [TYPE_KEY])) return undefined;
    if (type === 'map' && hasExactKeys(map, [TYPE_KEY, 'value']) && isPlainMap(map.value)) return decodeFields(map.value, depth);
    throw new BadValue();
  }

  function decodeFields(map, depth) {
    for (const key of Object.keys(map)) map[key] = decodeValue(map[key], depth + 1);
    return map;
  }

  // A value of the file as the store holds it, changed in place like encodeValue (the
  // parsed file is the page's own); throws BadValue for a "$type" map of an unknown form
  // and TooDeep for a value nesting deeper than MAX_DEPTH.
  function decodeValue(value, depth = 0) {
    if (value === null || typeof value !== 'object') return value;
    if (depth >= MAX_DEPTH) throw new TooDeep();
    if (Array.isArray(value)) {
      for (let i = 0; i < value.length; i += 1) value[i] = decodeValue(value[i], depth + 1);
      return value;
    }
    return hasOwn(value, TYPE_KEY) ? decodeTyped(value, depth) : decodeFields(value, depth);
  }

  // ---- Counting ----------------------------------------------------------------------------

  // The inspection records of a site: its months and its years.
  const INSPECTION_RECORDS = Object.freeze(['monthlyInspections', 'annualInspections']);

  // Documents by kind, from their paths: users/{uid}/companies/{c}/sites/{s}/equipments/{e}, …
  function countKinds(paths) {
    const counts = { companies: 0, sites: 0, equipment: 0, records: 0, total: paths.length };
    for (const path of paths) {
      const segments = path.split('/');
      const collection = segments[segments.length - 2];
      if (segments.length === 4 && collection === 'companies') counts.companies += 1;
      else if (segments.length === 6 && collection === 'sites') counts.sites += 1;
      else if (segments.length === 8 && collection === 'equipments') counts.equipment += 1;
      else if (segments.length === 8 && INSPECTION_RECORDS.includes(collection)) counts.records += 1;
    }
    return counts;
  }

  function countsText(counts) {
    return (
      '設置者 ' +
      counts.companies +
      ' 件・事業場 ' +
      counts.sites +
      ' 件・設備 ' +
      counts.equipment +
      ' 件・点検記録 ' +
      counts.records +
      ' 件'
    );
  }

  // ---- Writing the file ---------------------------------------------------------------------

  const pad2 = (number) => String(number).padStart(2, '0');

  function exportFileName(date) {
    return (
      'belmora-data-' +
      date.getFullYear() +
      pad2(date.getMonth() + 1) +
      pad2(date.getDate()) +
      '-' +
      pad2(date.getHours()) +
      pad2(date.getMinutes()) +
      '.json'
    );
  }

  function headLine(now, documentCount) {
    return (
      '{"format":' +
      JSON.stringify(FORMAT_NAME) +
      ',"formatVersion":' +
      FORMAT_VERSION +
      ',"programVersion":' +
      JSON.stringify(String(global.APP_VERSION || '')) +
      ',"exportedAt":' +
      JSON.stringify(now.toISOString()) +
      ',"documentCount":' +
      documentCount +
      ',\n'
    );
  }

  // The store written as the file: { head, chunks, tail, fileName, counts, skipped,
  // changeMark (the store's last change the file holds, LocalDb.changeMark) };
  // the file is the head, the chunks and the tail, in this order. The store is read in
  // one read-only transaction, a few hundred documents at a time, and each part is
  // written out as it arrives, so that the page stays responsive and no single text has
  // to hold the whole office. The documents' lines are gathered in chunks of about
  // `chunkCharacters`; with `onChunk`, each chunk is handed to it as soon as it is full
  // (inside the transaction: it must not wait on anything) and `chunks` stays empty, so
  // that a reader can send or store the file while the rest is still being read. The
  // head, which gives the number of documents, comes last. Documents that are not a map
  // of fields (left by outside damage) are left out and counted: the file must read back.
  async function buildFromStore(now, { onChunk = null, chunkCharacters = CHUNK_CHARACTERS } = {}) {
    const chunks = [];
    const paths = [];
    let skipped = 0;
    let lines = [];
    let length = 0;
    const handOver = () => {
      const chunk = (paths.length > lines.length ? ',\n' : '') + lines.join(',\n');
      if (onChunk) onChunk(chunk);
      else chunks.push(chunk);
      lines = [];
      length = 0;
    };
    const { meta, changeMark } = await global.LocalDb.exportAll({
      partSize: DOCUMENTS_PER_PART,
      onDocuments: (documents) => {
        for (const entry of documents) {
          if (!isPlainMap(entry.data)) {
            skipped += 1;
            continue;
          }
          paths.push(entry.path);
          const line = JSON.stringify({ path: entry.path, data: encodeValue(entry.data) });
          lines.push(line);
          length += line.length;
          if (length >= chunkCharacters) handOver();
        }
      },
    });
    if (lines.length > 0) handOver();
    const head =
      headLine(now, paths.length) +
      '"meta":' +
      JSON.stringify(meta.map((row) => ({ key: row.key, value: encodeValue(row.value) }))) +
      ',\n"documents":[\n';
    return {
      head,
      chunks,
      tail: '\n]}\n',
      fileName: exportFileName(now),
      counts: countKinds(paths),
      skipped,
      changeMark,
    };
  }

  // The store written as the file, as one blob: { blob, fileName, counts, skipped, changeMark }.
  // Each chunk becomes a blob as it is made: its text is let go at once, and the page is
  // never held up by one blob of the whole file.
  async function buildBlob(now) {
    const pieces = [];
    const file = await buildFromStore(now, { onChunk: (chunk) => pieces.push(new Blob([chunk])) });
    const blob = new Blob([file.head, ...pieces, file.tail], { type: 'application/json' });
    return { blob, fileName: file.fileName, counts: file.counts, skipped: file.skipped, changeMark: file.changeMark };
  }

  // Starts the download of the file at a blob address under `fileName`, as a click on a
  // link: whoever handles downloads (the browser, or the desktop program) takes it.
  function startDownload(address, fileName) {
    const link = document.createElement('a');
    link.href = address;
    link.download = fileName;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  // ---- Reading a file -------------------------------------------------------------------------

  // A reason the file cannot be read, in the user's words.
  class FileProblem extends Error {}

  // A path as a message names it: cut short, half a character pair shown as U+FFFD.
  const shownPath = (path) => {
    const text = String(path).toWellFormed();
    return text.length > SHOWN_PATH_LENGTH ? text.slice(0, SHOWN_PATH_LENGTH) + '…' : text;
  };

  const PATH_PROBLEMS = {
    'not-text': (at) => 'ファイルの ' + at + ' 番目の文書に、場所（path）が書かれていません。',
    'empty-segment': (at, path) => 'ファイルの中に、場所の区切りが空になっている文書があります: ' + shownPath(path),
    outside: (at, path) => 'ファイルの中に、この体験版の利用者（local-user）以外の場所の文書があります: ' + shownPath(path),
    'not-document': (at, path) => 'ファイルの中に、文書の場所として正しくない場所があります: ' + shownPath(path),
    'not-whole-text': (at, path) =>
      'ファイルの中に、場所の名前に、文字として読めない部分（対になっていないサロゲート）を含む文書があります: ' + shownPath(path),
  };

  function readDocument(entry, index, seen) {
    const at = index + 1;
    if (!isPlainMap(entry)) throw new FileProblem('ファイルの ' + at + ' 番目の文書が壊れています。');
    const problem = global.LocalDb.documentPathProblem(entry.path);
    if (problem) throw new FileProblem(PATH_PROBLEMS[problem](at, entry.path));
    if (seen.has(entry.path)) throw new FileProblem('ファイルの中に、同じ場所の文書が2つあります: ' + shownPath(entry.path));
    seen.add(entry.path);
    const notMap = () => new FileProblem('ファイルの中に、中身が項目の集まりになっていない文書があります: ' + shownPath(entry.path));
    if (!isPlainMap(entry.data)) throw notMap();
    let data;
    try {
      data = decodeValue(entry.data);
    } catch (error) {
      if (error instanceof TooDeep)
        throw new FileProblem('ファイルの中に、入れ子が深すぎる値を含む文書があります: ' + shownPath(entry.path));
      if (!(error instanceof BadValue)) throw error;
      throw new FileProblem('ファイルの中に、読み取れない値を含む文書があります: ' + shownPath(entry.path));
    }
    if (!isPlainMap(data)) throw notMap();
    return { path: entry.path, data };
  }

  // The store keeps one row a key: a key given twice would be refused only as the store
  // is replaced.
  function readMeta(list) {
    if (!Array.isArray(list)) throw new FileProblem('ファイルの管理情報（meta）が壊れています。');
    const keys = new Set();
    return list.map((row) => {
      if (!isPlainMap(row) || typeof row.key !== 'string') throw new FileProblem('ファイルの管理情報（meta）が壊れています。');
      if (keys.has(row.key)) throw new FileProblem('ファイルの管理情報（meta）に、同じ名前（' + shownPath(row.key) + '）が2つあります。');
      keys.add(row.key);
      try {
        return { key: row.key, value: decodeValue(row.value) };
      } catch (error) {
        if (error instanceof TooDeep) throw new FileProblem('ファイルの管理情報（meta）に、入れ子が深すぎる値があります。');
        if (!(error instanceof BadValue)) throw error;
        throw new FileProblem('ファイルの管理情報（meta）に読み取れない値があります。');
      }
    });
  }

  function parseJson(text) {
    const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
    if (body.trim() === '') throw new FileProblem('ファイルが空です。');
    try {
      return JSON.parse(body);
    } catch (error) {
      // An engine whose parser recurses gives up on deep nesting before the check could.
      if (error instanceof RangeError) throw new FileProblem('ファイルの中に、入れ子が深すぎる値があります。');
      throw new FileProblem(
        body.trimStart().startsWith('{')
          ? 'ファイルが途中で切れているか、壊れています。書き出しをやり直したファイルを選んでください。'
          : 'このファイルは JSON 形式ではありません。「データを書き出す」で作ったファイルを選んでください。',
      );
    }
  }

  function checkHeader(parsed) {
    if (!isPlainMap(parsed) || parsed.format !== FORMAT_NAME) {
      throw new FileProblem('このファイルは、このプログラムで書き出したデータのファイルではありません。');
    }
    const version = parsed.formatVersion;
    if (!Number.isInteger(version) || version < 1) throw new FileProblem('ファイルの形式の版（formatVersion）が読み取れません。');
    if (version > FORMAT_VERSION) {
      throw new FileProblem(
        'このファイルは新しい版のプログラムで書き出されています（形式の版 ' +
          version +
          '）。この版で読めるのは形式の版 ' +
          FORMAT_VERSION +
          ' までです。プログラムを新しい版にしてから読み込んでください。',
      );
    }
    if (typeof parsed.programVersion !== 'string') throw new FileProblem('ファイルを書き出したプログラムの版が読み取れません。');
    if (typeof parsed.exportedAt !== 'string' || !ISO_TIME.test(parsed.exportedAt) || Number.isNaN(Date.parse(parsed.exportedAt))) {
      throw new FileProblem('ファイルを書き出した日時が読み取れません。');
    }
    if (!Array.isArray(parsed.documents)) throw new FileProblem('ファイルの文書の一覧（documents）が壊れています。');
    // Files of older versions do not give the count; a count that disagrees means that
    // the file was changed or damaged after it was written.
    if (hasOwn(parsed, 'documentCount') && parsed.documentCount !== parsed.documents.length) {
      throw new FileProblem(
        'ファイルの文書の数が、書き出したときの数（' + parsed.documentCount + ' 件）と合いません。ファイルが壊れています。',
      );
    }
  }

  // The contents of a file's text, checked whole: { documents, meta, exportedAt,
  // programVersion, counts }, or a FileProblem.
  function readFileText(text) {
    const parsed = parseJson(text);
    checkHeader(parsed);
    const meta = readMeta(parsed.meta);
    const seen = new Set();
    const documents = parsed.documents.map((entry, index) => readDocument(entry, index, seen));
    return {
      documents,
      meta,
      exportedAt: new Date(parsed.exportedAt),
      programVersion: parsed.programVersion,
      counts: countKinds(documents.map((entry) => entry.path)),
    };
  }

  // A file (a Blob) read as text and checked whole, as readFileText.
  async function readFile(file) {
    if (file.size === 0) throw new FileProblem('ファイルが空です。');
    if (file.size > MAX_FILE_BYTES) {
      throw new FileProblem(
        'ファイルが大きすぎます（' + Math.ceil(file.size / 1024 / 1024) + ' MB）。読み込めるのは ' + MAX_FILE_MB + ' MB までです。',
      );
    }
    let text;
    try {
      text = await file.text();
    } catch (error) {
      console.error('ファイルを読めませんでした', error);
      throw new FileProblem('ファイルを読めませんでした。ファイルがまだあるか、開けるかを確かめてください。');
    }
    return readFileText(text);
  }

  global.DataFile = {
    FileProblem,
    MAX_FILE_MB,
    buildFromStore,
    buildBlob,
    startDownload,
    readFile,
    readFileText,
    countKinds,
    countsText,
  };
})(window);
