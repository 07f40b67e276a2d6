#!/usr/bin/env bash
# Two builds of log_bench side by side: runs them in turn, REPEATS times each, and prints the
# median of every figure for each.
#   bench/log_compare.sh BEFORE AFTER [REPEATS]   (REPEATS default 3)
set -euo pipefail
before="${1:?usage: log_compare.sh BEFORE AFTER [REPEATS]}"
after="${2:?usage: log_compare.sh BEFORE AFTER [REPEATS]}"
repeats="${3:-3}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for ((i = 1; i <= repeats; i++)); do
  for which in before after; do
    bin="$before"; [ "$which" = after ] && bin="$after"
    "$bin" | sed "s/^/$which /" | tee -a "$out"
  done
done
echo "median of $repeats runs each:"
awk '
  { key = $2; build = $1; if (!(key in seen)) { seen[key] = 1; keys[++nk] = key }
    for (i = 3; i <= NF; i++) { split($i, kv, "="); name = kv[1]
      if (!((key, name) in named)) { named[key, name] = 1; names[key, ++nn[key]] = name }
      vals[build, key, name] = vals[build, key, name] " " kv[2] } }
  function median(list,   a, n, i, j, t) {
    n = split(list, a, " "); for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  END { for (k = 1; k <= nk; k++) { key = keys[k]; printf "%s\n", key
          printf "  %-16s %16s %16s\n", "", "before", "after"
          for (i = 1; i <= nn[key]; i++) { name = names[key, i]
            printf "  %-16s %16s %16s\n", name, median(vals["before", key, name]), median(vals["after", key, name]) } } }
' "$out"
