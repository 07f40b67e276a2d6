#!/usr/bin/env bash
# Size of the executable as shipped: a stripped copy of the release build, with every embedded
# asset, against the goal of 4.5 MB; and how many symbols it exports (it needs to export none).
#   bench/exe_size.sh [EXECUTABLE]   (default: build/release/vorlo-wallet-desktop)
set -euo pipefail
cd "$(dirname "$0")/.."
exe="${1:-build/release/vorlo-wallet-desktop}"
[ -x "$exe" ] || { echo "exe_size: $exe not built (cmake --build --preset release)" >&2; exit 1; }
tmp="$(mktemp)"
trap 'rm -f "$tmp"' EXIT
strip --strip-all -o "$tmp" "$exe"
bytes=$(stat -c %s "$tmp")
exported=$(nm -D --defined-only "$tmp" 2>/dev/null | wc -l)
goal=4500000
printf 'stripped executable: %d bytes (%.2f MB), %d exported symbols; goal at most %d bytes: %s\n' \
  "$bytes" "$(awk -v b="$bytes" 'BEGIN { print b / 1000000 }')" "$exported" "$goal" "$([ "$bytes" -le "$goal" ] && echo met || echo 'NOT met')"
