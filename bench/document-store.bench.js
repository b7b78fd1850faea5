// Store speed in Chromium: with 10,000 documents stored, read one collection of 1,000
// ordered by sortOrder, and write one document with a merging set. Prints medians.
// Run: node bench/document-store.bench.js   (after building; not part of the tests)
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { startServer } from '../tests/support/server.js';
import { DOCUMENT_STORE_SCRIPTS } from '../tests/support/fixtures.js';

const ROUNDS = 30;
const server = await startServer();
const browser = await launchBrowser();
try {
  const { page } = await createHarness(
    () => server,
    () => browser,
  ).openBlank(DOCUMENT_STORE_SCRIPTS);
  const result = await page.evaluate(async (rounds) => {
    const db = firebase.firestore();
    for (let collection = 0; collection < 10; collection += 1) {
      const batch = db.batch();
      for (let i = 0; i < 1000; i += 1) {
        batch.set(db.doc(`users/local-user/companies/c${collection}/sites/s${i}`), {
          name: `事業場 ${i}`,
          sortOrder: (i * 7919) % 1000,
          address: '東京都千代田区',
          contacts: [{ name: '担当', phone: '03' }],
        });
      }
      await batch.commit();
    }
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const time = async (work) => {
      const samples = [];
      for (let i = 0; i < rounds; i += 1) {
        const start = performance.now();
        await work(i);
        samples.push(performance.now() - start);
      }
      return median(samples);
    };
    const sites = db.collection('users/local-user/companies/c3/sites').orderBy('sortOrder');
    const readSize = (await sites.get()).size;
    return {
      readSize,
      readMs: await time(() => sites.get()),
      mergeSetMs: await time((i) =>
        db
          .doc('users/local-user/companies/c3/sites/s500')
          .set({ note: `n${i}`, updatedAt: firebase.firestore.FieldValue.serverTimestamp() }, { merge: true }),
      ),
    };
  }, ROUNDS);
  console.log(`read ${result.readSize} of 10000 documents ordered by sortOrder: median ${result.readMs.toFixed(2)} ms`);
  console.log(`merging set of one document: median ${result.mergeSetMs.toFixed(2)} ms`);
} finally {
  await browser.close();
  await server.stop();
}
