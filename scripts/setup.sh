#!/usr/bin/env bash
# Installs what the build, the application and the tests need (idempotent), then builds.
#   scripts/setup.sh [debug|release|asan|all|none ...]   (default: all)
# asan: the debug build under the address and undefined-behaviour sanitizers (ctest --preset asan).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("${@:-all}")
for what in "${targets[@]}"; do
  case "$what" in
    debug | release | asan | all | none) ;;
    *) echo "setup: unknown target $what" >&2; exit 2 ;;
  esac
done

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git gperf
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver bubblewrap xdg-dbus-proxy libsecret-1-dev libcurl4-openssl-dev
  libboost1.81-dev libboost-url1.81-dev nlohmann-json3-dev libfmt-dev libpcre2-dev
  libsodium-dev minisign libarchive-dev libbrotli-dev brotli zlib1g-dev libnotify-dev libdbusmenu-glib-dev libglib2.0-bin libssl-dev ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev lld
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core xclip xdotool x11-utils imagemagick
  chromium fonts-dejavu-core desktop-file-utils zbar-tools
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# One look-up for the whole list. dpkg-query exits 1 when it knows none of some names (a fresh
# machine): that is an answer here, not a failure.
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null || true; } |
  sed -n 's/^\([^ ]*\) install ok installed$/\1/p' | tr '\n' ' ') "
missing=()
for p in "${APT_PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The page: packages from the committed lock file, then the build that the executable embeds.
if [ -f web/package.json ]; then
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund)
  fi
  # Built again only when what the build reads changed: its sources, settings and packages.
  page_inputs() {
    local paths=() p
    for p in index.html package.json package-lock.json tsconfig.json vite.config.ts src public node_modules/.package-lock.json; do
      [ -e "web/$p" ] && paths+=("$p")
    done
    (cd web && find "${paths[@]}" -type f ! -name '*.test.ts' ! -name '*.test.tsx' |
      LC_ALL=C sort | xargs -d '\n' sha256sum | sha256sum | cut -d' ' -f1)
  }
  stamp=web/node_modules/.vorlo-page-inputs.sha256
  if [ ! -f web/dist/index.html ] || [ "$(cat "$stamp" 2>/dev/null)" != "$(page_inputs)" ]; then
    (cd web && npm run build --silent)
    page_inputs > "$stamp"
  fi
fi

# The local demo backend that scripts/run-app.sh and the end-to-end scenarios start.
if [ -f tools/demo-backend/package.json ]; then
  if [ ! -d tools/demo-backend/node_modules ] || [ tools/demo-backend/package-lock.json -nt tools/demo-backend/node_modules/.package-lock.json ]; then
    (cd tools/demo-backend && npm ci --no-audit --no-fund)
  fi
fi

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}
for what in "${targets[@]}"; do
  case "$what" in
    debug | release | asan) build "$what" ;;
    all) build release; build debug ;;
    none) ;;
  esac
done
