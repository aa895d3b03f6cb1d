#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers (g++) and without them (clang), and runs every test through
# ctest on the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYK_SANITIZE=ON
cmake --build build-test
# The whole tree compiled with clang too, where warnings are errors as well (the tests run once, on the build above).
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build-clang
ctest --test-dir build-test --output-on-failure --timeout 900 "$@"
