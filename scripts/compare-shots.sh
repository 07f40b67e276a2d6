#!/usr/bin/env bash
# Compares two folders of end-to-end screenshots (<scenario>/<name>.png, as
# VORLO_E2E_SCREENSHOTS=1 tests/e2e/run.sh leaves them in tests/e2e/artifacts/) and prints, for
# every screenshot of the baseline, the pixels that differ by more than the fuzz (ImageMagick's
# `compare -metric AE`). Diff images of the differing ones go to the diff folder.
#
#   scripts/compare-shots.sh [--threshold PIXELS] [--fuzz PERCENT] BASELINE CURRENT [DIFF_DIR]
#
# Exits 1 when a screenshot differs by more than the threshold (default 0 pixels), has another
# size, or is missing from CURRENT; screenshots only CURRENT has are listed as "new".
set -euo pipefail

threshold=0
fuzz=2
while [ $# -gt 0 ]; do
  case "$1" in
    --threshold) threshold="$2"; shift 2 ;;
    --fuzz) fuzz="$2"; shift 2 ;;
    -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    -*) echo "compare-shots: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: scripts/compare-shots.sh [--threshold PIXELS] [--fuzz PERCENT] BASELINE CURRENT [DIFF_DIR]" >&2
  exit 2
fi
case "$threshold$fuzz" in
  *[!0-9.]*) echo "compare-shots: --threshold and --fuzz take numbers" >&2; exit 2 ;;
esac
base="${1%/}"
current="${2%/}"
diffs="${3:-$current-diff}"
for dir in "$base" "$current"; do
  [ -d "$dir" ] || { echo "compare-shots: no folder $dir" >&2; exit 2; }
done
command -v compare >/dev/null || { echo "compare-shots: ImageMagick's compare is not installed" >&2; exit 2; }

same=0 differ=0 missing=0 added=0
printf '%-8s %10s  %s\n' result pixels screenshot
while IFS= read -r shot; do
  if [ ! -f "$current/$shot" ]; then
    printf '%-8s %10s  %s\n' missing - "$shot"
    missing=$((missing + 1))
    continue
  fi
  base_size=$(identify -format '%wx%h' "$base/$shot" 2>/dev/null || echo unreadable)
  current_size=$(identify -format '%wx%h' "$current/$shot" 2>/dev/null || echo unreadable)
  if [ "$base_size" != "$current_size" ] || [ "$base_size" = unreadable ]; then
    printf '%-8s %10s  %s (%s, now %s)\n' size - "$shot" "$base_size" "$current_size"
    differ=$((differ + 1))
    continue
  fi
  diff_png="$diffs/$shot"
  mkdir -p "$(dirname "$diff_png")"
  # compare exits 0 (same), 1 (different) or 2 (error); the count goes to standard error.
  status=0
  out=$(compare -metric AE -fuzz "$fuzz%" "$base/$shot" "$current/$shot" "$diff_png" 2>&1) || status=$?
  pixels="${out%% *}"
  if [ "$status" -gt 1 ] || ! [[ "$pixels" =~ ^[0-9]+$ ]]; then
    printf '%-8s %10s  %s (%s)\n' error - "$shot" "$out"
    rm -f "$diff_png"
    differ=$((differ + 1))
  elif [ "$pixels" -gt "$threshold" ]; then
    printf '%-8s %10s  %s\n' differs "$pixels" "$shot"
    differ=$((differ + 1))
  else
    printf '%-8s %10s  %s\n' same "$pixels" "$shot"
    rm -f "$diff_png"
    same=$((same + 1))
  fi
done < <(cd "$base" && find . -mindepth 2 -maxdepth 2 -name '*.png' | sed 's|^\./||' | LC_ALL=C sort)

while IFS= read -r shot; do
  if [ ! -f "$base/$shot" ]; then
    printf '%-8s %10s  %s\n' new - "$shot"
    added=$((added + 1))
  fi
done < <(cd "$current" && find . -mindepth 2 -maxdepth 2 -name '*.png' | sed 's|^\./||' | LC_ALL=C sort)

find "$diffs" -type d -empty -delete 2>/dev/null || true
echo "compare-shots: $same same, $differ differ (over $threshold pixels at $fuzz% fuzz), $missing missing, $added new; diff images in $diffs"
[ "$differ" -eq 0 ] && [ "$missing" -eq 0 ]
