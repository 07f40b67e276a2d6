// The floor lint of `npm test`: the rules of .dependency-cruiser.cjs over src/, and no two features
// that import each other. Prints each violation and exits 1 if there is any.
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { cruise } from 'dependency-cruiser';

const config = createRequire(import.meta.url)('../../.dependency-cruiser.cjs');
const TEST = /\.test\.tsx?$|^src\/test\//;
const FEATURE = /^src\/features\/([^/]+)\//;

// Pairs of features with imports both ways (tests aside).
function featurePairs(modules) {
  const arrows = new Set();
  for (const module of modules) {
    const from = FEATURE.exec(module.source)?.[1];
    if (!from || TEST.test(module.source)) continue;
    for (const dependency of module.dependencies) {
      const to = FEATURE.exec(dependency.resolved)?.[1];
      if (to && to !== from) arrows.add(`${from} ${to}`);
    }
  }
  return [...arrows]
    .map((arrow) => arrow.split(' '))
    .filter(([from, to]) => from < to && arrows.has(`${to} ${from}`))
    .map(([a, b]) => `feature-pairs: src/features/${a} <-> src/features/${b}`);
}

// Every violation under `baseDir` (its src/ folder), sorted.
export async function floorViolations(baseDir) {
  const options = { ...config.options, baseDir, validate: true, ruleSet: { forbidden: config.forbidden } };
  const { output } = await cruise(['src'], options);
  const rules = output.summary.violations.map((v) => `${v.rule.name}: ${v.from} -> ${v.to}`);
  return [...rules, ...featurePairs(output.modules)].sort();
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const found = await floorViolations(fileURLToPath(new URL('../..', import.meta.url)));
  for (const line of found) console.error(line);
  console.log(found.length === 0 ? 'floors: no violations' : `floors: ${found.length} violations`);
  process.exitCode = found.length === 0 ? 0 : 1;
}
