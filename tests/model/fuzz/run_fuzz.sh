#!/usr/bin/env bash
# Builds the model's fuzz target with clang in its own build folder and runs it for a bounded time.
#   run_fuzz.sh BUILD_DIR SECONDS [GENERATOR]
# The seed corpus (tests/model/fuzz_corpus) is only read; new inputs go to BUILD_DIR/corpus and anything
# that fails to BUILD_DIR/artifacts (add such an input to the seed corpus once the fault is mended).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="${2:-60}"
generator="${3:-Ninja}"
seeds="$here/../fuzz_corpus"

clangxx="$(command -v clang++ || true)"
if [ -z "$clangxx" ]; then
  echo "clang++ not found: install the packages of scripts/install-deps.sh (clang, libclang-rt-dev)" >&2
  exit 1
fi

mkdir -p "$build"
cmake -S "$here" -B "$build/clang" -G "$generator" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$clangxx" >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build/clang" -j2 >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }

mkdir -p "$build/corpus" "$build/artifacts"
# Every seed must pass on its own first: a regression on a kept input fails fast and names the file.
"$build/clang/fuzz_model" -runs=0 "$seeds"
exec "$build/clang/fuzz_model" -max_total_time="$seconds" -max_len=9000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$build/corpus" "$seeds"
