// The program's version, read where the build reads it (src/version.js): the pages carry
// it in every address they build and the packer writes it into every static one.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from './paths.js';

const versionScript = readFileSync(path.join(repoRoot, 'src/version.js'), 'utf8');
const match = /APP_VERSION\s*=\s*'([^']+)'/.exec(versionScript);
if (!match) throw new Error('src/version.js sets no APP_VERSION');

export const APP_VERSION = match[1];

// A blank page's `setup` that gives it the version, as version-check.js would.
export const SET_PAGE_VERSION = `window.APP_VERSION = ${JSON.stringify(APP_VERSION)};`;
