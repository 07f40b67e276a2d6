#!/usr/bin/env bash
# Runs every test: native (CTest), page (Vitest and browser tests), demo backend and end-to-end.
# The native tests run in the build with the address and undefined-behaviour sanitizers (leak
# reports of a few system libraries are suppressed: tests/sanitizers/lsan.supp); the debug build
# then only makes what the end-to-end scenarios drive. VORLO_CI_ASAN=0 runs the native tests in
# the debug build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh none

cmake --preset debug >/dev/null
if [ "${VORLO_CI_ASAN:-1}" != 0 ]; then
  cmake --build --preset debug --target vorlo-wallet-desktop fake-backend fake-sni-watcher
  echo "== native tests under the sanitizers"
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan
else
  cmake --build --preset debug
  echo "== native tests"
  ctest --preset debug
fi

if [ -f web/package.json ]; then
  echo "== page tests"
  (cd web && npm test --silent)
fi

if [ -f tools/demo-backend/package.json ]; then
  echo "== demo backend tests"
  (cd tools/demo-backend && node --test test/)
fi

if [ -f tests/e2e/run.sh ]; then
  echo "== end-to-end tests"
  tests/e2e/run.sh
fi
