#!/usr/bin/env bash
# Builds the upgrade's fuzz targets with clang in their own build folder and runs each for a bounded time.
#   run_fuzz.sh BUILD_DIR SECONDS_EACH [GENERATOR]
# The seed corpora (corpus/bootp, corpus/tftp) are only read; new inputs go to BUILD_DIR/corpus-<target> and
# anything that fails to BUILD_DIR/artifacts (add such an input to the seed corpus once the fault is mended).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="${2:-30}"
generator="${3:-Ninja}"

clangxx="$(command -v clang++ || true)"
if [ -z "$clangxx" ]; then
  echo "clang++ not found: install the packages of scripts/install-deps.sh (clang, libclang-rt-dev)" >&2
  exit 1
fi

mkdir -p "$build"
cmake -S "$here" -B "$build/clang" -G "$generator" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$clangxx" >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build/clang" -j2 >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }

mkdir -p "$build/artifacts"
for target in bootp tftp; do
  seeds="$here/corpus/$target"
  mkdir -p "$build/corpus-$target"
  # Every seed must pass on its own first: a regression on a kept input fails fast and names the file.
  "$build/clang/fuzz_$target" -runs=0 "$seeds"
  "$build/clang/fuzz_$target" -max_total_time="$seconds" -max_len=2048 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$build/corpus-$target" "$seeds"
done
