#!/usr/bin/env bash
# Installs what the engine and its tests need and is not there yet: Debian
# packages, and the interface's npm tooling. Safe to run again; asks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config
  clang libclang-rt-14-dev
  libsqlite3-dev sqlite3 libmicrohttpd-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  libcups2-dev cups
  libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  esbuild chromium
  fonts-inter fonts-font-awesome
  wrk curl locales
  zbar-tools libqrencode-dev
  python3-openpyxl libreoffice-calc-nogui poppler-utils
  libwebkit2gtk-4.1-dev xvfb systemd
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere with npm bundled: only a missing command
# asks for Debian's packages.
command -v node > /dev/null || missing+=(nodejs)
command -v npm > /dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi

# A locale with a decimal comma, so the tests can show that money and
# exports keep "." whatever the machine's regional settings.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi

# The interface's build and browser-test tooling, pinned by package-lock.json.
if [ -f ui/package.json ]; then
  stamp=ui/node_modules/.tovani-lock
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    npm ci --prefix ui --no-audit --no-fund < /dev/null
    cp ui/package-lock.json "$stamp"
  fi
fi
