#!/usr/bin/env bash
# Start-up: from exec to the main page loaded (the start-up probe's result file, written on the
# main window's load-finished), against the bare baseline's load-finished line (at its lightest:
# compositing off), runs interleaved; goal at most 1.10 times the bare figure. One unmeasured
# warm-up run of each first; medians of RUNS (5). The sandbox's cost: the application with its web
# process sandboxed (as it starts wherever the machine can) against the same executable with
# WebKit's switch set (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, as before the sandbox), and the
# bare view with its sandbox on against off.
#   bench/desktop_startup.sh [RUNS]
# Needs the release build (scripts/setup.sh release). Each run gets fresh XDG folders, a private
# Xvfb, D-Bus session and keyring, and the local demo backend; the application runs signed out.
set -euo pipefail
bench_name=desktop_startup
source "$(dirname "$0")/desktop_lib.sh"
bench_enter "$@"
runs="${1:-5}"

# Microseconds of the wall clock.
now_us() { local t="$EPOCHREALTIME"; printf '%s\n' "${t/./}"; }

# Milliseconds from exec to the probe file's modification time; `time_app off` with WebKit's
# switch set.
time_app() {
  fresh_home
  local d="$run_dir" t0 code=0 switch=()
  [ "${1:-}" = off ] && switch=(env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1)
  t0="$(now_us)"
  timeout 60 "${switch[@]}" "$app" --qa-startup-probe "$d/probe.json" >"$d/out.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] && grep -q '"ok":true' "$d/probe.json" 2>/dev/null \
    || die "the start-up probe did not pass (exit $code): $(cat "$d/probe.json" 2>/dev/null); log: $(tail -5 "$d/out.log")"
  if [ "${1:-}" != off ] && ! grep -q 'web süreçleri korumalı alanda çalışıyor' "$d/out.log"; then
    die "the application ran without the sandbox: $(grep 'korumalı alan' "$d/out.log")"
  fi
  local t1
  t1="$(stat -c %.6Y "$d/probe.json")"
  awk -v a="$t0" -v b="${t1/./}" 'BEGIN { printf "%.1f\n", (b - a) / 1000 }'
}

# Milliseconds from exec to the bare program's "loaded" line; `time_bare --sandbox` sandboxed.
time_bare() {
  fresh_home
  local d="$run_dir" t0 code=0
  t0="$(now_us)"
  WEBKIT_DISABLE_COMPOSITING_MODE=1 timeout 60 "$bare" --exit-on-load "$@" >"$d/out.log" 2>&1 || code=$?
  local t1
  t1="$(sed -n 's/^loaded \([0-9]*\)$/\1/p' "$d/out.log")"
  [ "$code" -eq 0 ] && [ -n "$t1" ] || die "the bare program did not load its page (exit $code): $(tail -5 "$d/out.log")"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) / 1000 }'
}

say "nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, interleaved, after one warm-up run each"
time_app >/dev/null
time_app off >/dev/null
time_bare >/dev/null
time_bare --sandbox >/dev/null
app_ms=() app_off_ms=() bare_ms=() bare_sandbox_ms=()
for ((i = 1; i <= runs; i++)); do
  a=$(time_app)
  ao=$(time_app off)
  b=$(time_bare)
  bs=$(time_bare --sandbox)
  say "run $i: app $a ms (unsandboxed $ao ms), bare $b ms (sandboxed $bs ms)"
  app_ms+=("$a") app_off_ms+=("$ao") bare_ms+=("$b") bare_sandbox_ms+=("$bs")
done
a=$(printf '%s\n' "${app_ms[@]}" | median)
ao=$(printf '%s\n' "${app_off_ms[@]}" | median)
b=$(printf '%s\n' "${bare_ms[@]}" | median)
bs=$(printf '%s\n' "${bare_sandbox_ms[@]}" | median)
r=$(ratio "$a" "$b")
say "median: app $a ms, bare $b ms, ratio $r (goal at most 1.10: $(awk -v r="$r" 'BEGIN { print (r <= 1.10) ? "met" : "NOT met" }'))"
say "the sandbox: app $a ms against $ao ms unsandboxed ($(ratio "$a" "$ao")), bare $bs ms against $b ms ($(ratio "$bs" "$b")); app against the sandboxed bare $(ratio "$a" "$bs"), unsandboxed against bare $(ratio "$ao" "$b")"
say "load $(cut -d' ' -f1-3 /proc/loadavg)"
