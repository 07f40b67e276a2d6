#!/usr/bin/env bash
# Runs every test: native (CTest), page (Vitest and browser tests), demo backend and end-to-end.
# One build serves them all: the tree built with clang under the address and undefined-behaviour
# sanitizers (leak reports of a few system libraries are suppressed: tests/sanitizers/lsan.supp)
# runs the native tests, and the end-to-end scenarios drive its executable and fake servers.
# VORLO_CI_ASAN=0 builds everything in debug and runs the native tests and scenarios there.
#
# The page and demo-backend tests run beside the native build and tests, and the scenarios beside
# the rest of the native build and the native tests; each of them writes its own log, printed
# whole under its heading when it ends. The scenarios, the longest stage, wait on the application
# more than they use the processor: everything else runs at a lower priority and fills that time.
# A failure of any stage fails the run, after every stage has ended.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh none

logs="$(mktemp -d "${TMPDIR:-/tmp}/vorlo-test-all.XXXXXX")"
declare -A stage_pid=() stage_start=()
failed=()

# Starts a stage in the background: NAME COMMAND...
start_stage() {
  local name="$1"
  shift
  echo "== $name: started"
  stage_start[$name]=$SECONDS
  { code=0; "$@" || code=$?; echo "$SECONDS" >"$logs/$name.end"; exit "$code"; } >"$logs/$name.log" 2>&1 &
  stage_pid[$name]=$!
}

# Waits for a background stage and prints its log.
finish_stage() {
  local name="$1" code=0 end
  wait "${stage_pid[$name]}" || code=$?
  unset "stage_pid[$name]"
  end="$(cat "$logs/$name.end" 2>/dev/null || echo "$SECONDS")"
  echo "== $name ($(( end - stage_start[$name] )) s, ended at $end s)"
  cat "$logs/$name.log"
  if [ "$code" -ne 0 ]; then
    echo "== $name FAILED (exit code $code)"
    failed+=("$name")
  fi
}

# Runs a stage in the foreground: NAME COMMAND...
run_stage() {
  local name="$1" code=0 start=$SECONDS
  shift
  echo "== $name"
  "$@" || code=$?
  echo "== $name: $(( SECONDS - start )) s, ended at $SECONDS s"
  if [ "$code" -ne 0 ]; then
    echo "== $name FAILED (exit code $code)"
    failed+=("$name")
  fi
  return "$code"
}

cleanup() {
  local pid
  for pid in "${stage_pid[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap cleanup EXIT

# scripts/setup.sh has just built web/dist from these sources: the page tests check that build.
# They need nothing of the native tree and run at a lower priority, so that the first build step,
# which the scenarios wait for, gets the processor first.
page_tests() { cd web && nice npm run test:built --silent; }
demo_tests() { cd tools/demo-backend && nice node --test test/; }

if [ "${VORLO_CI_ASAN:-1}" != 0 ]; then
  preset=asan
else
  preset=debug
fi
build="build/$preset"

cmake --preset "$preset" >/dev/null

if [ -f web/package.json ]; then start_stage "page tests" page_tests; fi
if [ -f tools/demo-backend/package.json ]; then start_stage "demo backend tests" demo_tests; fi

# The scenarios need only the executable and the fake servers: they start as soon as those link,
# and the rest of the tree (the test executables) builds beside them at a lower priority, so that a
# scenario waiting on the application gets the processor first.
if run_stage "native build for the scenarios ($preset)" cmake --build --preset "$preset" \
    --target vorlo-wallet-desktop fake-backend fake-sni-watcher && [ -f tests/e2e/run.sh ]; then
  # Leak reports belong to the native tests (with their suppressions); here a sanitizer finding
  # still ends the application and fails its scenario.
  start_stage "end-to-end tests" env ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1" \
    VORLO_E2E_APP="$PWD/$build/vorlo-wallet-desktop" VORLO_E2E_FAKE_BACKEND="$PWD/$build/tests/fake-backend" \
    VORLO_E2E_SNI_WATCHER="$PWD/$build/tests/fake-sni-watcher" tests/e2e/run.sh
fi
# The debug preset compiles with gcc, which takes the shared precompiled header only when every
# flag matches and otherwise reads the header's text: the fuzz targets' own sources, which link no
# area that brings those flags, are where its compile differs, and show that the preset builds. It
# needs nothing of the asan tree, so it runs beside the scenarios from here on, at a lower priority.
if [ "$preset" != debug ]; then
  start_stage "debug preset build (fuzz targets)" bash -c 'cmake --preset debug >/dev/null &&
    objects=$(ninja -C build/debug -t targets all | sed -n "s|^\(fuzz/CMakeFiles/[^:]*\.o\):.*|\1|p") &&
    [ -n "$objects" ] && nice ninja -C build/debug $objects'
fi
if run_stage "native build ($preset)" nice cmake --build --preset "$preset"; then
  run_stage "native tests ($preset)" nice ctest --preset "$preset" || true
fi

for name in "page tests" "demo backend tests" "end-to-end tests" "debug preset build (fuzz targets)"; do
  if [ -n "${stage_pid[$name]:-}" ]; then finish_stage "$name"; fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "== failed: ${failed[*]}"
  exit 1
fi
echo "== every stage passed"
