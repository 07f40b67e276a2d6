#!/usr/bin/env bash
# Runs the executable with --qa-startup-probe in a fresh home under Xvfb and checks the result.
#   startup_probe.sh EXECUTABLE pass|timeout
set -euo pipefail
exe="$1"
mode="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/run" && chmod 700 "$root/run"
export HOME="$root" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
if [ "$mode" = timeout ]; then
  # The page cannot have loaded within 1 ms: the watchdog must answer.
  export VORLO_QA_STARTUP_TIMEOUT_MS=1
else
  export VORLO_QA_STARTUP_TIMEOUT_MS=20000
fi
set +e
timeout 60 xvfb-run -a dbus-run-session -- "$exe" --qa-startup-probe "$root/probe.json" >"$root/out.log" 2>&1
code=$?
set -e
content="$(cat "$root/probe.json" 2>/dev/null || true)"
fail() { echo "FAIL: $*"; echo "exit code: $code"; echo "probe file: $content"; cat "$root/out.log"; exit 1; }
if [ "$mode" = timeout ]; then
  [ "$code" -eq 2 ] || fail "expected exit code 2"
  [ "$content" = '{"probe":"startup","ok":false,"error":"timeout"}' ] || fail "expected the time-out line"
  [ "$(wc -c <"$root/probe.json")" -eq 49 ] || fail "expected 49 bytes"
else
  [ "$code" -eq 0 ] || fail "expected exit code 0"
  [[ "$content" =~ ^\{\"build\":\"qa\",\"ok\":true,\"platform\":\"macos\",\"probe\":\"startup\",\"ready_ms\":[0-9]+,\"version\":\"0\.1\.6\"\}$ ]] \
    || fail "unexpected result line"
  [ "$(tail -c 1 "$root/probe.json" | od -An -c | tr -d ' ')" = '\n' ] || fail "expected a final line break"
  [ -f "$root/data/com.vorlo.wallet.desktop/.window-state.json" ] || fail "window state not saved on exit"
fi
echo "ok: $content"
