#!/usr/bin/env bash
# A long-lived account: the release build against the demo backend filled to SIZE (small, medium
# or large; tools/demo-backend/README.md), driven through WebKitWebDriver as a user would. Prints
# sign-in reload -> home balances, history -> first rows, each "Load more" (first five, median,
# the last), the web process's RSS on home, on history and after the loads, idle CPU of the
# process tree on home (before and after the history was opened), the address book's opening and
# search per key, and the command palette per key.
#   bench/large_account.sh [SIZE] [APP ...]
# With several APPs (e.g. an older build's executable to compare with) each runs in turn, in the
# same run. Goals for large: sign-in -> home <= 0.8 s, history first rows <= 0.3 s, each load
# <= 0.2 s, web process <= 600 MB after the loads, idle CPU < 1 %, search <= 50 ms per key.
# VORLO_BENCH_LOADS (50), VORLO_BENCH_RELOADS (3), VORLO_BENCH_IDLE_S (30) and
# VORLO_BENCH_SETTLE_MS (5000) change the run; VORLO_BENCH_TRACE=1 adds where the loads and typed
# keys spent their time. VORLO_BENCH_SANDBOX=off runs the web process without its sandbox, "both"
# runs each APP with it and then without it.
# Needs the release build, WebKitWebDriver, Xvfb and the demo backend's packages.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-large}"
shift || true
apps=("$@")
[ "${#apps[@]}" -gt 0 ] || apps=("$repo/build/release/vorlo-wallet-desktop")
for tool in node Xvfb dbus-run-session gnome-keyring-daemon WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "large_account: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -d "$repo/tools/demo-backend/node_modules" ] || (cd "$repo/tools/demo-backend" && npm ci --no-audit --no-fund --silent)

case "${VORLO_BENCH_SANDBOX:-on}" in
  both) sandbox=(on off) ;;
  on | off) sandbox=("${VORLO_BENCH_SANDBOX:-on}") ;;
  *) echo "large_account: VORLO_BENCH_SANDBOX is on, off or both" >&2; exit 2 ;;
esac

status=0
echo "large_account: size $size; nproc $(nproc); load average $(cut -d' ' -f1-3 /proc/loadavg)"
for app in "${apps[@]}"; do
  [ -x "$app" ] || { echo "large_account: $app is not built (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
  # The work tree's name (…/TREE/build/release/vorlo-wallet-desktop).
  label="$(basename "$(readlink -f "$app" | sed 's|/build/[^/]*/[^/]*$||')")"
  for way in "${sandbox[@]}"; do
    VORLO_BENCH_SANDBOX="$way" node "$repo/bench/large_account.mjs" "$size" "$(readlink -f "$app")" "$label" || status=1
    echo "large_account: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
exit $status
