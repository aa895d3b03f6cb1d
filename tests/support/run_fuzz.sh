#!/usr/bin/env bash
# Builds a folder's libFuzzer targets with clang in their own build folder and runs each for a bounded time.
#   run_fuzz.sh SOURCE_DIR BUILD_DIR SECONDS_EACH MAX_LEN GENERATOR TARGET=SEED_DIR...
# The seed corpora are only read; new inputs go to BUILD_DIR/corpus-<target> and anything that fails to
# BUILD_DIR/artifacts (add such an input to the seed corpus once the fault is mended).
set -euo pipefail
source_dir="$1"
build="$2"
seconds="$3"
max_len="$4"
generator="$5"
shift 5

clangxx="$(command -v clang++ || true)"
if [ -z "$clangxx" ]; then
  echo "clang++ not found: install the packages of scripts/install-deps.sh (clang, libclang-rt-dev)" >&2
  exit 1
fi

mkdir -p "$build/artifacts"
cmake -S "$source_dir" -B "$build/clang" -G "$generator" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$clangxx" >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build/clang" -j2 >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }

for pair in "$@"; do
  target="${pair%%=*}"
  seeds="${pair#*=}"
  mkdir -p "$build/corpus-$target"
  # Every seed must pass on its own first: a regression on a kept input fails fast and names the file.
  "$build/clang/$target" -runs=0 "$seeds"
  "$build/clang/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$build/corpus-$target" "$seeds"
done
