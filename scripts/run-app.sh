#!/usr/bin/env bash
# Builds the application as needed and runs it. Without a display it runs under Xvfb and saves a
# screenshot of the main window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
app="$PWD/build/release/vorlo-wallet-desktop"

# Register the "vorlowallet" link scheme for this user.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
sed "s|@EXEC@|$app|" packaging/vorlo-wallet-desktop.desktop.in > "$apps/vorlo-wallet-desktop.desktop"
command -v update-desktop-database >/dev/null && update-desktop-database "$apps" || true
command -v xdg-mime >/dev/null && xdg-mime default vorlo-wallet-desktop.desktop x-scheme-handler/vorlowallet || true

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

shot="${SCREENSHOT:-$PWD/build/screenshot-main.png}"
echo "run-app: no display; starting under Xvfb"
exec xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- bash -c '
  "$0" "${@:2}" &
  pid=$!
  for i in $(seq 1 60); do
    if xdotool search --name "^Vorlo Wallet$" >/dev/null 2>&1; then break; fi
    sleep 0.5
  done
  # The page has drawn once the window has a web view child and a short settle time has passed.
  sleep 10
  import -window root "$1" && echo "run-app: screenshot of the main window saved to $1"
  echo "run-app: the application runs (pid $pid); press Ctrl+C to end it"
  wait $pid
' "$app" "$shot" "$@"
