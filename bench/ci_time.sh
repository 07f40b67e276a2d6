#!/usr/bin/env bash
# Wall time of CI on two cores: a fresh clone of REVISION (default HEAD) in a temporary folder,
# `CI=true taskset -c CORES bash .ci/run` there without any compiler cache; goal at most 15 minutes.
#   bench/ci_time.sh [REVISION]
# VORLO_BENCH_CORES picks the cores (default 0,1); VORLO_BENCH_KEEP=1 keeps the clone and its log.
# The packages scripts/setup.sh installs must be there already (a first run installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
rev="${1:-HEAD}"
cores="${VORLO_BENCH_CORES:-0,1}"
goal=900
commit="$(git rev-parse --verify "$rev^{commit}")"
dir="$(mktemp -d "${TMPDIR:-/tmp}/vorlo-ci-time.XXXXXX")"
[ "${VORLO_BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$dir"' EXIT
git clone -q --no-local "$PWD" "$dir/repo"
git -C "$dir/repo" checkout -q "$commit"

say() { printf 'ci_time: %s\n' "$*"; }
say "commit $(git -C "$dir/repo" log -1 --format='%h %s'); cores $cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s)
code=0
(
  cd "$dir/repo"
  unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CMAKE_BUILD_PARALLEL_LEVEL
  export CCACHE_DISABLE=1 CI=true
  taskset -c "$cores" bash .ci/run
) >"$dir/ci.log" 2>&1 || code=$?
seconds=$(( $(date +%s) - start ))
tail -n 15 "$dir/ci.log"
[ "${VORLO_BENCH_KEEP:-0}" = 1 ] && say "log: $dir/ci.log"
say "exit code $code; $seconds s ($(awk -v s="$seconds" 'BEGIN { printf "%.1f", s / 60 }') min); goal at most $goal s: $([ "$code" -eq 0 ] && [ "$seconds" -le "$goal" ] && echo met || echo 'NOT met'); load $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$code"
