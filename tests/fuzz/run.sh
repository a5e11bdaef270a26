#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (-fsanitize=fuzzer,address,undefined)
# and runs each for a bounded time. Usage:
#   tests/fuzz/run.sh [seconds per target, default 30]
# Environment: CLANGXX picks the compiler (default: clang++-19, else clang++);
# FUZZ_OUT the build and corpus directory (default: build/fuzz).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECONDS_PER_TARGET="${1:-30}"
OUT="${FUZZ_OUT:-$ROOT/build/fuzz}"
CXX="${CLANGXX:-}"
if [[ -z "$CXX" ]]; then
  if command -v clang++-19 >/dev/null; then CXX=clang++-19; else CXX=clang++; fi
fi
mkdir -p "$OUT/obj"

# The input-contract catalogue, embedded as the library build embeds it.
cat > "$OUT/obj/catalog.S" <<ASM
    .section .rodata
    .balign 16
    .global vorn_input_contracts_catalog
vorn_input_contracts_catalog:
    .incbin "$ROOT/core/exchanges/input_contracts/catalog.json"
    .global vorn_input_contracts_catalog_end
vorn_input_contracts_catalog_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
ASM

FLAGS=(-std=c++23 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$ROOT/core" $(pkg-config --cflags simdjson re2))
LIBS=($(pkg-config --libs simdjson re2))
SOURCES=("$ROOT/core/error/error.cpp" "$ROOT/core/json/value.cpp" "$ROOT/core/url/url.cpp")
while IFS= read -r f; do SOURCES+=("$f"); done < <(find "$ROOT/core/exchanges/schema" "$ROOT/core/exchanges/input_contracts" \
    "$ROOT/core/exchanges/operation_guards" -name '*.cpp' | sort)

# Symbolised reports when an LLVM symbolizer is at hand.
for sym in llvm-symbolizer-19 llvm-symbolizer /usr/lib/llvm-19/bin/llvm-symbolizer; do
  if command -v "$sym" >/dev/null 2>&1; then export ASAN_SYMBOLIZER_PATH="$(command -v "$sym")"; break; fi
done
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" ]]; then export ASAN_OPTIONS="${ASAN_OPTIONS:-symbolize=0}"; fi

# Per target: its own sources and libraries beside the shared ones.
target_sources() {
  case "$1" in
    json|contracts) printf '%s\n' "${SOURCES[@]}" "$OUT/obj/catalog.S" ;;
    ws_frames) printf '%s\n' "$ROOT/core/ws/connection/frame_codec.cpp" "$ROOT/core/http/message.cpp" \
                 "$ROOT/core/error/error.cpp" "$ROOT/core/json/value.cpp" "$ROOT/core/url/url.cpp" ;;
    http_response) printf '%s\n' "$ROOT/core/http/response_collector.cpp" "$ROOT/core/http/message.cpp" \
                     "$ROOT/core/error/error.cpp" "$ROOT/core/json/value.cpp" "$ROOT/core/url/url.cpp" ;;
  esac
}
target_libs() {
  case "$1" in
    ws_frames) pkg-config --libs libcrypto ;;
    http_response) pkg-config --libs libcurl ;;
  esac
}

status=0
for target in json contracts ws_frames http_response; do
  echo "== fuzz_$target: building"
  mapfile -t target_srcs < <(target_sources "$target")
  "$CXX" "${FLAGS[@]}" "$ROOT/tests/fuzz/fuzz_$target.cpp" "${target_srcs[@]}" "${LIBS[@]}" $(target_libs "$target") \
    -o "$OUT/fuzz_$target"
  corpus="$OUT/corpus_$target"
  mkdir -p "$corpus"
  dict=()
  if [[ -f "$ROOT/tests/fuzz/$target.dict" ]]; then dict=(-dict="$ROOT/tests/fuzz/$target.dict"); fi
  seeds=()
  if [[ -d "$ROOT/tests/fuzz/seeds/$target" ]]; then seeds=("$ROOT/tests/fuzz/seeds/$target"); fi
  echo "== fuzz_$target: running for ${SECONDS_PER_TARGET}s"
  if ! "$OUT/fuzz_$target" "${dict[@]}" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
       -max_len=4096 -print_final_stats=1 -artifact_prefix="$OUT/crash_${target}_" \
       "$corpus" "${seeds[@]}"; then
    echo "== fuzz_$target: FAILED (artifacts in $OUT)" >&2
    status=1
  fi
done
exit $status
