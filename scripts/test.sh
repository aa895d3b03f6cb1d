#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYK_SANITIZE=ON
cmake --build build-test
ctest --test-dir build-test --output-on-failure --timeout 900 "$@"
