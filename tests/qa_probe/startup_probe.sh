#!/usr/bin/env bash
# Runs the executable with --qa-startup-probe in a fresh home under Xvfb and checks the result.
#   startup_probe.sh EXECUTABLE pass|timeout|fatal
# pass: a normal run ignores the test switch that would time the probe out at once, and reads a
# base URL with surrounding spaces as a browser would. timeout: under --automation the switch
# applies. fatal: an empty base URL ends start-up with its own message.
set -euo pipefail
exe="$1"
mode="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/run" && chmod 700 "$root/run"
export HOME="$root" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
# The page cannot have loaded within 1 ms: the watchdog answers when the switch applies.
export VORLO_QA_STARTUP_TIMEOUT_MS=1
extra=()
case "$mode" in
  pass) export VORLO_API_BASE=" http://127.0.0.1:9/api/v2 " ;;
  timeout) extra=(--automation) ;;
  fatal) export VORLO_API_BASE="" ;;
esac
set +e
# Only a hang: on a loaded two-core machine Xvfb, the bus and the sanitizer build each start slowly.
timeout 280 xvfb-run -a dbus-run-session -- "$exe" --qa-startup-probe "$root/probe.json" "${extra[@]}" \
  >"$root/out.log" 2>"$root/err.log"
code=$?
set -e
cat "$root/err.log" >>"$root/out.log"
content="$(cat "$root/probe.json" 2>/dev/null || true)"
fail() { echo "FAIL: $*"; echo "exit code: $code"; echo "probe file: $content"; cat "$root/out.log"; exit 1; }
if [ "$mode" = fatal ]; then
  [ "$code" -eq 1 ] || fail "expected exit code 1"
  [ ! -e "$root/probe.json" ] || fail "expected no probe file"
  grep -q '^base api url: ' "$root/err.log" || fail "expected the line 'base api url: ...' on standard error"
  ! grep -q 'running the application' "$root/err.log" || fail "expected no generic wrapper around the message"
  echo "ok: $(grep '^base api url' "$root/err.log")"
  exit 0
elif [ "$mode" = timeout ]; then
  [ "$code" -eq 2 ] || fail "expected exit code 2"
  [ "$content" = '{"probe":"startup","ok":false,"error":"timeout"}' ] || fail "expected the time-out line"
  [ "$(wc -c <"$root/probe.json")" -eq 49 ] || fail "expected 49 bytes"
else
  [ "$code" -eq 0 ] || fail "expected exit code 0"
  [[ "$content" =~ ^\{\"build\":\"qa\",\"ok\":true,\"platform\":\"linux\",\"probe\":\"startup\",\"ready_ms\":[0-9]+,\"version\":\"0\.1\.6\"\}$ ]] \
    || fail "unexpected result line"
  [ "$(tail -c 1 "$root/probe.json" | od -An -c | tr -d ' ')" = '\n' ] || fail "expected a final line break"
  [ -f "$root/data/com.vorlo.wallet.desktop/.window-state.json" ] || fail "window state not saved on exit"
fi
echo "ok: $content"
