#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with its shipped command database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYK_BUILD_TESTS=OFF -DZYK_BUILD_BENCH=OFF
cmake --build build-release --target zykcfg zyk_data_db
exec build-release/bin/zykcfg "$@"
