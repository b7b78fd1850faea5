// The annual records of a benchmark office (bench/office-fixture.js): for every site, or
// every `step`-th one, the year's annual record of a site of `circuits` circuits (as
// tests/support/annual.js writes it) and the site's annual month. Written through the
// store of a page (Chromium) or of the window (WebDriver), a few hundred documents a batch.
import { annualRecord } from '../tests/support/annual.js';

// Runs in the page: every site of the office's companies, in their order, as paths.
export async function sitePaths() {
  const db = firebase.firestore();
  const companies = await db.collection(`users/${LocalDb.LOCAL_UID}/companies`).orderBy('sortOrder').get();
  const paths = [];
  for (const company of companies.docs) {
    const sites = await company.ref.collection('sites').orderBy('sortOrder').get();
    paths.push(...sites.docs.map((site) => site.ref.path));
  }
  return paths;
}

// Runs in the page: writes { path: [data, merge] } entries in one batch.
export async function writeBatch(entries) {
  const batch = firebase.firestore().batch();
  for (const [path, data, merge] of entries) batch.set(firebase.firestore().doc(path), data, { merge });
  await batch.commit();
  return entries.length;
}

// The documents to write: each chosen site's annual month (merged into the site) and
// its record of `year`, completed.
export function annualDocuments(paths, { year, circuits, step = 1 }) {
  return paths
    .filter((_, index) => index % step === 0)
    .flatMap((path, index) => [
      [path, { annualInspectionMonth: (index % 12) + 1 }, true],
      [`${path}/annualInspections/${year}`, annualRecord(year, { circuits, notes: `年次点検 ${index + 1}` }), false],
    ]);
}

// Writes the documents with `write(entries)` (the page's writeBatch) a chunk at a time.
export async function writeInChunks(documents, write, size = 200) {
  let written = 0;
  for (let at = 0; at < documents.length; at += size) written += await write(documents.slice(at, at + size));
  return written;
}
