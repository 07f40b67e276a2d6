// The page's floors, bottom to top. A module imports only from its own floor and the floors below;
// the one exception is a type-only import of the store's RootState/AppDispatch (src/app/store).
// Tests (*.test.ts[x], src/test/) are no floor: they may import anything, but no circle.
// tests/lint/floors.mjs runs these rules and adds one that needs the whole graph: no two features
// import each other.
const FLOORS = ['bridge', 'api', 'shared', 'data', 'features', 'app', 'pages'];
const TESTS = ['\\.test\\.tsx?$', '^src/test/'];
const STORE = '^src/app/store/index\\.ts$';
const FEATURE_INDEX = '^src/features/[^/]+/index\\.tsx?$';

const above = (i) => `^src/(${FLOORS.slice(i + 1).join('|')})/|^src/main\\.tsx$`;

const floorRules = FLOORS.map((floor, i) => [
  {
    name: `floor-${floor}`,
    comment: `${floor}/ imports only from the floors below it`,
    severity: 'error',
    from: { path: `^src/${floor}/`, pathNot: TESTS },
    to: { path: above(i), pathNot: STORE },
  },
  {
    name: `floor-${floor}-store`,
    comment: `${floor}/ may name the store's types, nothing more`,
    severity: 'error',
    from: { path: `^src/${floor}/`, pathNot: TESTS },
    to: { path: STORE, dependencyTypesNot: ['type-only'] },
  },
]).flat().filter((rule) => rule.name !== 'floor-app-store' && rule.name !== 'floor-pages-store');

module.exports = {
  forbidden: [
    ...floorRules,
    {
      name: 'feature-index',
      comment: 'another feature is reached only through its index.ts',
      severity: 'error',
      from: { path: '^src/features/([^/]+)/', pathNot: TESTS },
      to: { path: '^src/features/', pathNot: ['^src/features/$1/', FEATURE_INDEX] },
    },
    {
      name: 'feature-index-above',
      comment: 'app and pages reach a feature through its index.ts; the router loads its screens lazily',
      severity: 'error',
      from: { path: '^src/(app|pages)/|^src/main\\.tsx$', pathNot: TESTS },
      to: { path: '^src/features/', pathNot: FEATURE_INDEX, dependencyTypesNot: ['dynamic-import'] },
    },
    {
      name: 'feature-lazy-screens',
      comment: 'a lazily loaded module of a feature is one of its screens',
      severity: 'error',
      from: { path: '^src/', pathNot: TESTS },
      to: { path: '^src/features/', pathNot: [FEATURE_INDEX, '^src/features/[^/]+/screens/[^/]+\\.tsx$'], dependencyTypes: ['dynamic-import'] },
    },
    {
      name: 'screens-no-core',
      comment: "a feature's screens and components reach the core through its thunks and hooks",
      severity: 'error',
      from: { path: '^src/features/.+\\.tsx$', pathNot: TESTS },
      to: { path: '^src/bridge/(registry|desktopBridge|shell/)', dependencyTypesNot: ['type-only'] },
    },
    {
      name: 'slice-one-way',
      comment: "a data slice split over files reads its state and models one way, not even its types back",
      severity: 'error',
      from: { path: '^src/data/([^/]+)/', pathNot: TESTS },
      to: { path: '^src/data/$1/', circular: true, viaOnly: { path: '^src/data/$1/' } },
    },
    {
      name: 'no-circular',
      comment: 'no import circle (a circle through type-only imports alone is no circle at run time)',
      severity: 'error',
      from: {},
      to: { circular: true, viaOnly: { dependencyTypesNot: ['type-only'] } },
    },
  ],
  options: {
    includeOnly: '^src/',
    exclude: { path: '\\.(css|json|svg|png)$' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs'] },
    cache: false,
  },
};
