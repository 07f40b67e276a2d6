#!/usr/bin/env bash
# End-to-end scenarios of the debug build, driven through WebKitWebDriver under a private Xvfb.
#   tests/e2e/run.sh [scenario-name-substring ...]
# Failed scenarios leave their evidence in tests/e2e/artifacts/.
set -euo pipefail
cd "$(dirname "$0")"
root=$(cd ../.. && pwd)
app="${VORLO_E2E_APP:-$root/build/debug/vorlo-wallet-desktop}"

for tool in node npm Xvfb dbus-run-session gnome-keyring-daemon WebKitWebDriver import; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
backend="${VORLO_E2E_FAKE_BACKEND:-$root/build/debug/tests/fake-backend}"
for built in "$app" "$backend"; do
  [ -x "$built" ] || { echo "e2e: $built is not built (cmake --build --preset debug)" >&2; exit 1; }
done
# The accessibility check injects the page's axe-core.
[ -f "$root/web/node_modules/axe-core/axe.min.js" ] || { echo "e2e: web/node_modules/axe-core is missing (npm ci in web/)" >&2; exit 1; }
# The shell connects this signal when it is started by WebKitWebDriver.
grep -qF automation-started "$app" || { echo "e2e: $app cannot be driven (no WebKitGTK automation support)" >&2; exit 1; }

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --silent
  mkdir -p node_modules && touch node_modules/.package-lock.json
fi

# The demo backend's packages (ws), from its lock file.
demo="$root/tools/demo-backend"
if [ ! -d "$demo/node_modules" ] || [ "$demo/package-lock.json" -nt "$demo/node_modules/.package-lock.json" ]; then
  (cd "$demo" && npm ci --no-audit --no-fund --silent)
fi

export VORLO_E2E_APP="$app" VORLO_E2E_FAKE_BACKEND="$backend"
exec node runner.mjs "$@"
