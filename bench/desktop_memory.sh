#!/usr/bin/env bash
# Memory of the whole process tree (PSS summed over the program and its web and network
# processes, from /proc/PID/smaps_rollup), against the bare baseline (bench/bare_webview.c) at its
# lightest (compositing off) in the same run, after each has settled: the application with its
# main window only (goal at most 1.3 times the bare figure) and with the three windows open (main,
# tray popover, compact receive window; goal at most 1.5 times). The application keeps its own
# default choices. Runs alternate; medians of RUNS (3).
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

# The main window alone: a plain start, read once its window is shown and the tree has settled.
measure_main() {
  fresh_home
  local d="$run_dir" i
  "$app" >"$d/out.log" 2>&1 &
  local pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] && break
    kill -0 "$pid" 2>/dev/null || die "the application ended: $(tail -5 "$d/out.log")"
    sleep 0.1
  done
  sleep "$settle"
  read -r pss uss procs < <(tree_memory "$pid" "$root/detail")
  stop_program "$pid"
  printf '%s %s %s\n' "$pss" "$uss" "$procs"
}

# The windows probe opens the compact window and the popover; held, it keeps them open (the hold
# is a test switch: it applies only under --automation; VORLO_ACCELERATION=probe keeps the
# rendering of a plain start there).
measure_windows() {
  fresh_home
  local d="$run_dir"
  VORLO_ACCELERATION=probe VORLO_QA_WINDOWS_HOLD=1 "$app" --automation --qa-windows-probe "$d/probe.json" >"$d/out.log" 2>&1 &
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
  WEBKIT_DISABLE_COMPOSITING_MODE=1 "$bare" >"$d/out.log" 2>&1 &
  local pid=$!
  wait_for_file "$d/out.log" 30 "$pid" || { stop_program "$pid"; die "the bare program did not load its page"; }
  sleep "$settle"
  read -r pss uss procs < <(tree_memory "$pid" "$root/detail")
  stop_program "$pid"
  printf '%s %s %s\n' "$pss" "$uss" "$procs"
}

verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "met" : "NOT met" }'; }

say "nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg); $runs runs; settle ${settle}s; kB summed over the process tree"
main_pss=() windows_pss=() bare_pss=()
for ((i = 1; i <= runs; i++)); do
  read -r pss uss procs < <(measure_main)
  say "run $i main window: PSS $pss kB, USS $uss kB, $procs processes"
  cat "$root/detail"
  main_pss+=("$pss")
  read -r pss uss procs windows < <(measure_windows)
  say "run $i three windows: PSS $pss kB, USS $uss kB, $procs processes, $windows windows shown"
  cat "$root/detail"
  windows_pss+=("$pss")
  read -r pss uss procs < <(measure_bare)
  say "run $i bare (compositing off): PSS $pss kB, USS $uss kB, $procs processes"
  cat "$root/detail"
  bare_pss+=("$pss")
done
m=$(printf '%s\n' "${main_pss[@]}" | median)
w=$(printf '%s\n' "${windows_pss[@]}" | median)
b=$(printf '%s\n' "${bare_pss[@]}" | median)
rm_=$(ratio "$m" "$b")
rw=$(ratio "$w" "$b")
say "median PSS: bare $b kB; main window $m kB, ratio $rm_ (goal at most 1.3: $(verdict "$rm_" 1.3)); three windows $w kB, ratio $rw (goal at most 1.5: $(verdict "$rw" 1.5))"
say "load $(cut -d' ' -f1-3 /proc/loadavg)"
