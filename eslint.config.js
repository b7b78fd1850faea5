// The linter of the page scripts, the tests and the benchmarks: rules that catch faults
// (names never defined or never used, code built from text, markup from script, handlers
// written as text), not matters of style, which the formatter settles.
import js from '@eslint/js';
import globals from 'globals';

// The objects the page scripts publish on the page (each by one script), which tests read
// inside the pages they drive.
const pageObjects = Object.fromEntries([
  'APP_VERSION', 'firebase', 'LocalDb', 'SorelAuth', 'DemoSeed', 'AppDialog', 'ValueHelpers', 'StorePaths', 'FormUtils',
  'InspectionUtils', 'InspectionSections', 'EquipmentTypes', 'OnboardingPrefs', 'SiteSearch', 'DataFile', 'Backups',
  'PhotoImages', 'ReportPhotos', 'ReportSheet', 'ReportPdf', 'NotesPhotos', 'PastRecordsView', 'CustomersPage',
  'DataTransferPage', 'EquipmentLedgerPage', 'MonthlyBatchPrintPage', 'MonthlyInspectionPage', 'MonthlyReportPage',
  'RecordTrail', 'ReportRecordMarks', 'ReportReceipt', 'NotesInterview', 'SectionCorrections', 'MenuRecordTrail',
].map((name) => [name, 'readonly']));

const faultRules = {
  // An unused parameter or the rest of a destructuring that leaves fields out is no fault.
  'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none', ignoreRestSiblings: true }],
  'no-irregular-whitespace': ['error', { skipStrings: true, skipTemplates: true }],
  'no-eval': 'error',
  'no-implied-eval': 'error',
  'no-new-func': 'error',
  'no-script-url': 'error',
  'no-template-curly-in-string': 'error',
  'no-unmodified-loop-condition': 'error',
  'no-unreachable-loop': 'error',
  'no-constructor-return': 'error',
  'array-callback-return': 'error',
};

const pageRules = {
  ...faultRules,
  // A page script holds one job: past this it holds several.
  'max-lines': ['error', { max: 750 }],
  // User data go into pages as text: markup set from script is refused but where a
  // compiled-in template is parsed, which says so at its line.
  'no-restricted-properties': ['error',
    { property: 'innerHTML', message: 'Build nodes with textContent; markup from script can carry user data.' },
    { property: 'outerHTML', message: 'Build nodes with textContent; markup from script can carry user data.' },
    { property: 'insertAdjacentHTML', message: 'Build nodes with textContent; markup from script can carry user data.' },
    { object: 'document', property: 'write', message: 'Build nodes with textContent.' },
  ],
  // The content security policy refuses handlers written as text.
  'no-restricted-syntax': ['error', {
    selector: "CallExpression[callee.property.name='setAttribute'][arguments.0.value=/^on/i]",
    message: 'No inline event handlers: use addEventListener.',
  }],
};

export default [
  { ignores: ['build/', 'node_modules/'] },
  js.configs.recommended,
  {
    files: ['src/**/*.js'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'script',
      globals: { ...globals.browser, ...pageObjects },
    },
    rules: pageRules,
  },
  {
    // The version is the one global declared by a plain script: the build and the
    // version check read it as written.
    files: ['src/version.js'],
    languageOptions: { globals: { APP_VERSION: 'off' } },
    rules: { 'no-unused-vars': ['error', { varsIgnorePattern: '^APP_VERSION$' }] },
  },
  {
    files: ['tests/**/*.js', 'bench/**/*.js', 'eslint.config.js', 'prettier.config.js'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'module',
      // Tests run in Node and hand functions to the pages they drive.
      globals: { ...globals.node, ...globals.browser, ...pageObjects },
    },
    rules: faultRules,
  },
];
