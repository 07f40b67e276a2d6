#!/usr/bin/env bash
# Idle CPU: utime + stime over each case's whole process tree (UI, web and network processes) as
# a percentage of one core, all cases in one run under one Xvfb: the bare window (one GTK window
# with one WebKitGTK view), the application signed out, and signed in on Home with the demo
# backend's small and large (10,000 transactions, 2,000 conversions) accounts, each with an unread
# pending deposit (the feed is polled every 15 s) and without (every 60 s). Each case settles for
# VORLO_BENCH_SETTLE (5) seconds and is measured for SECONDS (60); the feed loads in that time
# are counted beside each figure. Goals, signed in on Home: the small account with a pending
# deposit at most 0.5 % of one core, the large account at most 1.0 %. On a busy machine compare
# the cases with the bare window of the same run. Exit status 1 when a goal is not met.
#   bench/desktop_idle_cpu.sh [SECONDS]
# VORLO_BENCH_CASES="bare window;small, pending deposit" picks cases; VORLO_BENCH_THREADS=1 lists
# each thread from 0.1 %. Needs the release build (scripts/setup.sh release) with bare_webview,
# WebKitWebDriver, Xvfb and the demo backend's packages.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
app="${VORLO_BENCH_APP:-$repo/build/release/vorlo-wallet-desktop}"
bare="${VORLO_BENCH_BARE:-$repo/build/release/bench/bare_webview}"
[ -x "$app" ] || { echo "desktop_idle_cpu: $app not built (CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/setup.sh release)" >&2; exit 1; }
[ -x "$bare" ] || { echo "desktop_idle_cpu: $bare not built (cmake --build --preset release --target bare_webview)" >&2; exit 1; }
for tool in node Xvfb dbus-run-session gnome-keyring-daemon WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "desktop_idle_cpu: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -d "$repo/tools/demo-backend/node_modules" ] || (cd "$repo/tools/demo-backend" && npm ci --no-audit --no-fund --silent)
exec node "$repo/bench/desktop_idle_cpu.mjs" "$(readlink -f "$app")" "$(readlink -f "$bare")" "${1:-60}"
