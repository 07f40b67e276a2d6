#!/usr/bin/env bash
# Builds the application as needed and runs it. Unless VORLO_API_BASE is set, it first starts the
# local demo backend (tools/demo-backend) on 127.0.0.1 and points the application at it, and prints
# the demo sign-in. Without a display it runs under Xvfb and saves a screenshot of the main window.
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

demo_pid=""
stop_demo() {
  if [ -n "$demo_pid" ]; then kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true; fi
}
trap stop_demo EXIT
trap 'exit 130' INT TERM

if [ -z "${VORLO_API_BASE:-}" ]; then
  out="$PWD/build/demo-backend.out"
  log="$PWD/build/demo-backend.log"
  : > "$out"
  node tools/demo-backend/src/main.mjs "${VORLO_DEMO_PORT:-0}" > "$out" 2> "$log" &
  demo_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\)$/\1/p' "$out")
    [ -n "$url" ] && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$url" ]; then
    echo "run-app: the demo backend did not start; see $log" >&2
    exit 1
  fi
  export VORLO_API_BASE="$url/api/v2"
  cat <<TEXT
run-app: demo backend on $url (log: $log)
run-app: sign in with
           demo-2fa@vorlo.test / Demo-pass-2026   (two-factor on)
           demo@vorlo.test     / Demo-pass-2026   (two-factor off)
run-app: the current one-time code of the two-factor user:
           curl -s '$url/__demo/otp?email=demo-2fa@vorlo.test'
         or add the key JBSWY3DPEHPK3PXPVORLODEMOTWOFA2K to an authenticator app
run-app: PINs of new address-book entries: curl -s '$url/__demo/outbox'
TEXT
else
  echo "run-app: using the backend at $VORLO_API_BASE"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$app" "$@"
  exit $?
fi

shot="${SCREENSHOT:-$PWD/build/screenshot-main.png}"
echo "run-app: no display; starting under Xvfb"
xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- bash -c '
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
