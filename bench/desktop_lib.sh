# Shared by bench/desktop_*.sh (sourced): a private Xvfb, D-Bus session and unlocked keyring, the
# local demo backend, fresh per-run XDG folders, and sums over a process tree from /proc.
# The caller sets `bench_name` and runs `bench_enter "$@"` first.

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="${VORLO_BENCH_APP:-$repo/build/release/vorlo-wallet-desktop}"
bare="${VORLO_BENCH_BARE:-$repo/build/release/bench/bare_webview}"

say() { printf '%s: %s\n' "$bench_name" "$*"; }
die() { printf '%s: %s\n' "$bench_name" "$*" >&2; exit 1; }

# Re-runs the calling script inside a D-Bus session of its own (once), then sets up the rest.
bench_enter() {
  [ -x "$app" ] || die "$app not built (CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/setup.sh release)"
  [ -x "$bare" ] || die "$bare not built (cmake --build --preset release --target bare_webview)"
  if [ -z "${VORLO_BENCH_INNER:-}" ]; then
    root="$(mktemp -d "${TMPDIR:-/tmp}/vorlo-bench.XXXXXX")"
    mkdir -p "$root/run" && chmod 700 "$root/run"
    # Nothing of the caller's desktop reaches the runs.
    exec env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u VORLO_API_BASE \
      VORLO_BENCH_INNER=1 VORLO_BENCH_ROOT="$root" HOME="$root" XDG_RUNTIME_DIR="$root/run" \
      XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" \
      dbus-run-session -- bash "$0" "$@" 2> >(grep -v --line-buffered -e '^dbus-daemon' -e '^SpiRegistry' >&2)
  fi
  root="$VORLO_BENCH_ROOT"
  xvfb_pid="" demo_pid=""
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM

  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset 3>"$root/display" 2>"$root/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  [ -s "$root/display" ] || die "Xvfb did not start: $(cat "$root/xvfb.log")"
  export DISPLAY=":$(tr -d '\n' <"$root/display")"

  # An unlocked login keyring, as a signed-in desktop has; it ends with the bus.
  printf bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || die "gnome-keyring-daemon failed"

  node "$repo/tools/demo-backend/src/main.mjs" 0 >"$root/demo.out" 2>"$root/demo.log" &
  demo_pid=$!
  local url=""
  for _ in $(seq 1 100); do
    url=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\)$/\1/p' "$root/demo.out")
    [ -n "$url" ] && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$url" ] || die "the demo backend did not start: $(cat "$root/demo.log")"
  export VORLO_API_BASE="$url/api/v2"
}

bench_cleanup() {
  [ -n "${demo_pid:-}" ] && { kill "$demo_pid" 2>/dev/null; wait "$demo_pid" 2>/dev/null; }
  [ -n "${xvfb_pid:-}" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$root" 2>/dev/null
  return 0
}

# Fresh data, configuration, cache and state folders for the next program run, in `run_dir`.
fresh_home() {
  run_dir="$(mktemp -d "$root/run.XXXXXX")"
  export XDG_DATA_HOME="$run_dir/data" XDG_CONFIG_HOME="$run_dir/config" XDG_CACHE_HOME="$run_dir/cache" \
    XDG_STATE_HOME="$run_dir/state"
}

# PID and all its descendants, one a line.
tree_pids() {
  # cat goes on past a process that ends meanwhile; awk would stop.
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v root="$1" '
    {
      # The command name may hold spaces and parentheses: the fields follow the last ")".
      s = $0; off = 0
      while ((k = index(s, ")")) > 0) { off += k; s = substr(s, k + 1) }
      split(substr($0, off + 2), f, " ")
      parent[$1] = f[2]
    }
    END {
      keep[root] = 1; print root
      do {
        added = 0
        for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; print p; added = 1 }
      } while (added)
    }'
}

# "PSS_KB USS_KB PROCESSES" summed over the tree of PID (smaps_rollup); each process's own
# "  COMMAND pid PID: PSS kB" line goes to the file DETAIL when given.
tree_memory() {
  local total_pss=0 total_uss=0 n=0 pid detail="${2:-/dev/null}"
  : >"$detail"
  for pid in $(tree_pids "$1"); do
    local pss uss comm
    read -r pss uss < <(awk '/^Pss:/ { p = $2 } /^Private_(Clean|Dirty):/ { u += $2 } END { print p + 0, u + 0 }' \
      "/proc/$pid/smaps_rollup" 2>/dev/null) || continue
    [ -n "$pss" ] && [ "$pss" -gt 0 ] || continue
    comm="$(cat "/proc/$pid/comm" 2>/dev/null)" || comm='?'
    printf '  %-24s pid %-8s PSS %8d kB, USS %8d kB\n' "$comm" "$pid" "$pss" "$uss" >>"$detail"
    total_pss=$((total_pss + pss)) total_uss=$((total_uss + uss)) n=$((n + 1))
  done
  printf '%d %d %d\n' "$total_pss" "$total_uss" "$n"
}

# "PID/TID TICKS PROCESS:THREAD" (utime + stime) for each thread of the tree of PID.
tree_ticks() {
  local pid pcomm
  for pid in $(tree_pids "$1"); do
    pcomm="$(cat "/proc/$pid/comm" 2>/dev/null)" || continue
    cat /proc/"$pid"/task/*/stat 2>/dev/null | awk -v pid="$pid" -v pcomm="${pcomm// /_}" '
      {
        s = $0; off = 0
        while ((k = index(s, ")")) > 0) { off += k; s = substr(s, k + 1) }
        comm = substr($0, index($0, "(") + 1, off - index($0, "(") - 1); gsub(/ /, "_", comm)
        split(substr($0, off + 2), f, " ")
        printf "%s/%s %d %s:%s\n", pid, $1, f[12] + f[13], pcomm, comm
      }'
  done
}

# Ends a program started in the background: SIGTERM, then SIGKILL after 10 s.
stop_program() {
  local pid="$1"
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Waits until FILE is not empty, at most SECONDS, while PID lives. Returns 1 on failure.
wait_for_file() {
  local file="$1" seconds="$2" pid="$3"
  local i
  for ((i = 0; i < seconds * 20; i++)); do
    [ -s "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
