#!/usr/bin/env bash
# Runs the executable with --qa-windows-probe in a fresh home under Xvfb: the main page opens the
# compact window, its page opens the tray popover, and the probe writes its passing line.
#   windows_probe.sh EXECUTABLE
# The probe's own 45 s deadline would measure the machine: under --automation (with the usual
# rendering choice) the test switch gives it four minutes; the outer bound, under the 300 s of a test, only catches a hang.
set -euo pipefail
exe="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root" 2>/dev/null || true' EXIT
mkdir -p "$root/run" && chmod 700 "$root/run"
export HOME="$root" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
export VORLO_QA_WINDOWS_TIMEOUT_MS=240000 VORLO_ACCELERATION=probe
set +e
timeout 280 xvfb-run -a dbus-run-session -- "$exe" --qa-windows-probe "$root/probe.json" --automation >"$root/out.log" 2>&1
code=$?
set -e
content="$(cat "$root/probe.json" 2>/dev/null || true)"
fail() { echo "FAIL: $*"; echo "exit code: $code"; echo "probe file: $content"; cat "$root/out.log"; exit 1; }
[ "$code" -eq 0 ] || fail "expected exit code 0"
[[ "$content" =~ ^\{\"build\":\"qa\",\"compact_ms\":[0-9]+,\"ok\":true,\"platform\":\"linux\",\"probe\":\"windows\",\"tray_ms\":[0-9]+,\"version\":\"0\.1\.6\"\}$ ]] \
  || fail "unexpected result line"
[ "$(tail -c 1 "$root/probe.json" | od -An -c | tr -d ' ')" = '\n' ] || fail "expected a final line break"
echo "ok: $content"
