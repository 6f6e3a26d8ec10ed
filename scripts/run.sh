#!/usr/bin/env bash
# Installs what is missing, builds the engine and starts it. Without a
# display it runs headless and prints the URL it serves on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOVANI_TESTS=OFF > /dev/null
cmake --build build -j"$(nproc)"
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then args+=(--headless); fi
exec build/app/tovani-gas "${args[@]}"
