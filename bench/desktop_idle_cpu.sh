#!/usr/bin/env bash
# Idle CPU: the application with its main window, signed out, left alone; after it has settled,
# utime + stime summed over its whole process tree across SECONDS (30), as a percentage of one
# core; goal under 1 %. Prints each process's share, and each thread's from 0.1 %.
#   bench/desktop_idle_cpu.sh [SECONDS]
# Needs the release build (scripts/setup.sh release). A private Xvfb, D-Bus session and keyring,
# and the local demo backend. VORLO_BENCH_SETTLE (seconds, default 15) is the wait before the window.
set -euo pipefail
bench_name=desktop_idle_cpu
source "$(dirname "$0")/desktop_lib.sh"
bench_enter "$@"
seconds="${1:-30}"
settle="${VORLO_BENCH_SETTLE:-15}"
hz="$(getconf CLK_TCK)"

fresh_home
"$app" >"$run_dir/out.log" 2>&1 &
pid=$!
sleep "$settle"
kill -0 "$pid" 2>/dev/null || die "the application ended: $(tail -5 "$run_dir/out.log")"
[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -ge 1 ] || die "no window of the application is shown"

tree_ticks "$pid" >"$run_dir/ticks.0"
t0="$EPOCHREALTIME"
sleep "$seconds"
tree_ticks "$pid" >"$run_dir/ticks.1"
t1="$EPOCHREALTIME"
stop_program "$pid"

say "nproc $(nproc); signed out, main window; ${settle}s settle, then $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')s measured"
# A thread that started within the window counts from zero; one that ended is missed.
awk -v hz="$hz" -v t0="$t0" -v t1="$t1" '
  FNR == NR { before[$1] = $2; next }
  {
    d = $2 - (($1 in before) ? before[$1] : 0)
    split($1, id, "/"); split($3, name, ":")
    total += d; proc[id[1]] += d; pname[id[1]] = name[1]
    if (d > 0) thread[$3 " " $1] = d
  }
  END {
    secs = t1 - t0
    for (p in proc) printf "  %-24s pid %-8s %6.2f %%\n", pname[p], p, 100 * proc[p] / hz / secs
    n = 0
    for (k in thread) if (100 * thread[k] / hz / secs >= 0.1) { split(k, w, " "); printf "    thread %-36s %6.2f %%\n", w[1], 100 * thread[k] / hz / secs }
    pct = 100 * total / hz / secs
    printf "desktop_idle_cpu: tree %.2f %% of one core (%d ticks at %d Hz; goal under 1 %%: %s)\n", pct, total, hz, (pct < 1) ? "met" : "NOT met"
  }' "$run_dir/ticks.0" "$run_dir/ticks.1"
