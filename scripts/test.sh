#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers (g++) and without them (clang), and runs every test through
# ctest on the sanitizer build.
# Run as root, every test must run: ZYK_REQUIRE_LABS=1 (unless set otherwise) turns a skip (no namespace, no
# pseudo-terminal, no validator) into a failure. Without root the namespace tests skip, and ctest lists them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZYK_REQUIRE_LABS:-}" ] && [ "$(id -u)" -eq 0 ]; then
  export ZYK_REQUIRE_LABS=1
fi
scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYK_SANITIZE=ON
cmake --build build-test
# The whole tree compiled with clang too, where warnings are errors as well (the tests run once, on the build above).
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build-clang
ctest --test-dir build-test --output-on-failure --timeout 900 "$@"
