// The floor lint that `npm test` runs (tests/lint/floors.mjs) over small planted trees.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { floorViolations } from '../../tests/lint/floors.mjs';

const roots: string[] = [];

async function violations(tree: Record<string, string>): Promise<string[]> {
  const root = mkdtempSync(join(tmpdir(), 'floors-'));
  roots.push(root);
  for (const [file, text] of Object.entries(tree)) {
    mkdirSync(dirname(join(root, file)), { recursive: true });
    writeFileSync(join(root, file), text);
  }
  return floorViolations(root);
}

afterAll(() => {
  for (const root of roots) rmSync(root, { recursive: true, force: true });
});

const store = { 'src/app/store/index.ts': 'export type RootState = { n: number };\nexport const makeStore = () => 1;\n' };

describe('floor rules', () => {
  it.each([
    ['a runtime import from a floor above', { 'src/shared/ui/a.ts': "import { b } from '../../data/b';\nexport const a = b;\n", 'src/data/b.ts': 'export const b = 1;\n' }, ['floor-shared: src/shared/ui/a.ts -> src/data/b.ts']],
    ['a type import from a floor above', { 'src/bridge/a.ts': "import type { B } from '../api/b';\nexport type A = B;\n", 'src/api/b.ts': 'export type B = 1;\n' }, ['floor-bridge: src/bridge/a.ts -> src/api/b.ts']],
    ['the store at run time below the app', { ...store, 'src/data/a.ts': "import { makeStore } from '../app/store';\nexport const a = makeStore;\n" }, ['floor-data-store: src/data/a.ts -> src/app/store/index.ts']],
    ['a feature past another feature index', { 'src/features/x/a.ts': "import { b } from '../y/b';\nexport const a = b;\n", 'src/features/y/b.ts': 'export const b = 1;\n' }, ['feature-index: src/features/x/a.ts -> src/features/y/b.ts']],
    ['the app past a feature index', { 'src/app/a.ts': "import { b } from '../features/y/b';\nexport const a = b;\n", 'src/features/y/b.ts': 'export const b = 1;\n' }, ['feature-index-above: src/app/a.ts -> src/features/y/b.ts']],
    ['a lazy import of a feature module that is no screen', { 'src/app/a.ts': "export const a = () => import('../features/y/b');\n", 'src/features/y/b.ts': 'export const b = 1;\n' }, ['feature-lazy-screens: src/app/a.ts -> src/features/y/b.ts']],
    ['a screen that calls the bridge', { 'src/features/x/screens/XScreen.tsx': "import { getBridge } from '../../../bridge/registry';\nexport const x = getBridge;\n", 'src/bridge/registry.ts': 'export const getBridge = () => 1;\n' }, ['screens-no-core: src/features/x/screens/XScreen.tsx -> src/bridge/registry.ts']],
    [
      'an import circle',
      { 'src/data/a.ts': "import { b } from './b';\nexport const a = () => b;\n", 'src/data/b.ts': "import { a } from './a';\nexport const b = () => a;\n" },
      ['no-circular: src/data/a.ts -> src/data/b.ts'],
    ],
    [
      "a slice's half that reads the slice's state type back from it",
      {
        'src/data/x/xSlice.ts': "import { cases } from './xCases';\nexport interface XState { n: number }\nexport const reducer = cases;\n",
        'src/data/x/xCases.ts': "import type { XState } from './xSlice';\nexport const cases = (s: XState) => s;\n",
      },
      ['slice-one-way: src/data/x/xCases.ts -> src/data/x/xSlice.ts'],
    ],
  ])('refuses %s', async (_name, tree, expected) => {
    expect(await violations(tree)).toEqual(expected);
  });

  it('refuses two features that import each other through their indexes', async () => {
    const found = await violations({
      'src/features/x/index.ts': "export { a } from './a';\n",
      'src/features/x/a.ts': "import { b } from '../y';\nexport const a = () => b;\n",
      'src/features/y/index.ts': "export { b } from './b';\n",
      'src/features/y/b.ts': "import { c } from '../x/c';\nexport const b = () => c;\n",
      'src/features/x/c.ts': 'export const c = 1;\n',
    });
    expect(found).toEqual([
      'feature-index: src/features/y/b.ts -> src/features/x/c.ts',
      'feature-pairs: src/features/x <-> src/features/y',
    ]);
  });

  it('passes downward imports, type imports of the store, feature indexes and lazy screens', async () => {
    expect(
      await violations({
        ...store,
        'src/bridge/core.ts': 'export const core = 1;\n',
        'src/api/client.ts': "import { core } from '../bridge/core';\nexport const client = core;\n",
        'src/shared/store/hooks.ts': "import type { RootState } from '../../app/store';\nexport type S = RootState;\n",
        'src/data/slice.ts': "import { client } from '../api/client';\nimport type { S } from '../shared/store/hooks';\nexport const slice = (s: S) => client + s.n;\n",
        'src/features/y/index.ts': "export { b } from './b';\n",
        'src/features/y/b.ts': "import { slice } from '../../data/slice';\nexport const b = slice;\n",
        'src/features/y/screens/YScreen.tsx': 'export const YScreen = 1;\n',
        'src/features/x/a.ts': "import { b } from '../y';\nexport const a = b;\n",
        'src/app/router.ts': "import { b } from '../features/y';\nexport const lazy = () => import('../features/y/screens/YScreen');\nexport const r = b;\n",
        'src/pages/tray/main.ts': "import { makeStore } from '../../app/store';\nimport { r } from '../../app/router';\nexport const m = [makeStore, r];\n",
      }),
    ).toEqual([]);
  });
});
