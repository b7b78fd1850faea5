// Where the built programs are: CTest passes their paths; by hand the default build folder serves.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const serveBinary = process.env.BELMORA_SERVE ?? path.join(repoRoot, 'build/bin/belmora-serve');
export const sendCloseRequestBinary = process.env.BELMORA_SEND_CLOSE_REQUEST ?? path.join(repoRoot, 'build/bin/send_close_request');
export const trialBinary = process.env.BELMORA_TRIAL ?? path.join(repoRoot, 'build/bin/belmora-trial');

// Where tests leave screenshots and other files worth a look (not compared by any test).
export const outputFolder = process.env.BELMORA_TEST_OUTPUT ?? path.join(repoRoot, 'build/test-output');
