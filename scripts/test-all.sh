#!/usr/bin/env bash
# Runs every test: native (CTest), page (Vitest and browser tests) and end-to-end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh debug

echo "== native tests"
ctest --preset debug

# The same tests built with the address and undefined-behaviour sanitizers; leak reports of a
# few system libraries are suppressed (tests/sanitizers/lsan.supp). VORLO_CI_ASAN=0 skips it.
if [ "${VORLO_CI_ASAN:-1}" != 0 ]; then
  echo "== native tests under the sanitizers"
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan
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
