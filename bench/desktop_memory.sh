#!/usr/bin/env bash
# Memory of the whole process tree (PSS summed over the program and its web and network
# processes, from /proc/PID/smaps_rollup) with the three windows open (main, tray popover,
# compact receive window), against the bare baseline (bench/bare_webview.c) in the same run, after
# both have settled; goal at most 1.6 times the bare figure. Runs alternate; medians of RUNS (3).
#   bench/desktop_memory.sh [RUNS]
# Needs the release build (scripts/setup.sh release). Each run gets fresh XDG folders, a private
# Xvfb, D-Bus session and keyring, and the local demo backend; the application runs signed out.
# VORLO_BENCH_SETTLE (seconds, default 10) is the wait before a reading.
set -euo pipefail
bench_name=desktop_memory
source "$(dirname "$0")/desktop_lib.sh"
bench_enter "$@"
runs="${1:-3}"
settle="${VORLO_BENCH_SETTLE:-10}"

# The windows probe opens the compact window and the popover; held, it keeps them open (the hold
# is a test switch: it applies only under --automation).
measure_app() {
  fresh_home
  local d="$run_dir"
  VORLO_QA_WINDOWS_HOLD=1 "$app" --automation --qa-windows-probe "$d/probe.json" >"$d/out.log" 2>&1 &
  local pid=$!
  if ! wait_for_file "$d/probe.json" 60 "$pid" || ! grep -q '"ok":true' "$d/probe.json"; then
    stop_program "$pid"
    die "the windows probe did not pass: $(cat "$d/probe.json" 2>/dev/null); log: $(tail -5 "$d/out.log")"
  fi
  sleep "$settle"
  local windows
  windows="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)"
  read -r pss uss procs < <(tree_memory "$pid" "$root/detail")
  stop_program "$pid"
  printf '%s %s %s %s\n' "$pss" "$uss" "$procs" "$windows"
}

measure_bare() {
  fresh_home
  local d="$run_dir"
  "$bare" >"$d/out.log" 2>&1 &
  local pid=$!
  wait_for_file "$d/out.log" 30 "$pid" || { stop_program "$pid"; die "the bare program did not load its page"; }
  sleep "$settle"
  read -r pss uss procs < <(tree_memory "$pid" "$root/detail")
  stop_program "$pid"
  printf '%s %s %s\n' "$pss" "$uss" "$procs"
}

say "nproc $(nproc); $runs runs; settle ${settle}s; kB summed over the process tree"
app_pss=() bare_pss=() app_uss=() bare_uss=()
for ((i = 1; i <= runs; i++)); do
  read -r pss uss procs windows < <(measure_app)
  say "run $i app:  PSS $pss kB, USS $uss kB, $procs processes, $windows windows shown"
  cat "$root/detail"
  app_pss+=("$pss") app_uss+=("$uss")
  read -r pss uss procs < <(measure_bare)
  say "run $i bare: PSS $pss kB, USS $uss kB, $procs processes"
  cat "$root/detail"
  bare_pss+=("$pss") bare_uss+=("$uss")
done
a=$(printf '%s\n' "${app_pss[@]}" | median)
b=$(printf '%s\n' "${bare_pss[@]}" | median)
au=$(printf '%s\n' "${app_uss[@]}" | median)
bu=$(printf '%s\n' "${bare_uss[@]}" | median)
r=$(ratio "$a" "$b")
say "median PSS: app $a kB, bare $b kB, ratio $r (goal at most 1.6: $(awk -v r="$r" 'BEGIN { print (r <= 1.6) ? "met" : "NOT met" }'))"
say "median USS: app $au kB, bare $bu kB, ratio $(ratio "$au" "$bu")"
