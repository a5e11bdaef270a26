#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (-fsanitize=fuzzer,address,undefined)
# through CMake's fuzz configuration, which compiles only the core modules the
# targets use, and runs each target for a bounded time. Usage:
#   tests/fuzz/run.sh [seconds per target, default 30]
# Environment: CLANGXX picks the compiler (default: clang++-19, else clang++);
# FUZZ_OUT the build and corpus directory (default: build/fuzz); FUZZ_JOBS
# the build's parallel jobs (default: all processors).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECONDS_PER_TARGET="${1:-30}"
OUT="${FUZZ_OUT:-$ROOT/build/fuzz}"
CXX="${CLANGXX:-}"
if [[ -z "$CXX" ]]; then
  if command -v clang++-19 >/dev/null; then CXX=clang++-19; else CXX=clang++; fi
fi

echo "== building the fuzz targets"
cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DVORN_BUILD_FUZZ=ON -DVORN_BUILD_TESTS=OFF \
  -DVORN_BUILD_PYTHON=OFF -DVORN_SANITIZE=OFF >/dev/null
ninja -C "$OUT" -j"${FUZZ_JOBS:-$(nproc)}"

# Symbolised reports when an LLVM symbolizer is at hand.
for sym in llvm-symbolizer-19 llvm-symbolizer /usr/lib/llvm-19/bin/llvm-symbolizer; do
  if command -v "$sym" >/dev/null 2>&1; then export ASAN_SYMBOLIZER_PATH="$(command -v "$sym")"; break; fi
done
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" ]]; then export ASAN_OPTIONS="${ASAN_OPTIONS:-symbolize=0}"; fi

status=0
for source in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  target="${target#fuzz_}"
  corpus="$OUT/corpus_$target"
  mkdir -p "$corpus"
  seeds=()
  if [[ -d "$ROOT/tests/fuzz/seeds/$target" ]]; then seeds=("$ROOT/tests/fuzz/seeds/$target"); fi
  dict=()
  if [[ -f "$ROOT/tests/fuzz/$target.dict" ]]; then dict=(-dict="$ROOT/tests/fuzz/$target.dict"); fi
  echo "== fuzz_$target: running for ${SECONDS_PER_TARGET}s"
  if ! "$OUT/tests/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
       -max_len=4096 -print_final_stats=1 -artifact_prefix="$OUT/crash_${target}_" \
       "$corpus" "${seeds[@]}"; then
    echo "== fuzz_$target: FAILED (artifacts in $OUT)" >&2
    status=1
  fi
done
exit $status
