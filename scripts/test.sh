#!/usr/bin/env bash
# Sets everything up, then runs every test: the C++ unit tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for a
# bounded time, then the Python tests against local simulated servers, once
# on the installed (release) package and once on the sanitised extension.
#
# Three builds, each compiling the core once: the release package (pip, in
# scripts/setup.sh), one sanitised configuration whose core library both the
# C++ tests and the extension link, and the clang fuzz configuration, which
# compiles only the core modules its targets use.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh

JOBS="$(nproc)"
PYTHON_ASAN="${VORN_PYTHON_ASAN:-1}"
# Line tables only (-g1): sanitiser reports keep file and line, and the build
# takes a fraction of the disk that full debug information needs.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVORN_SANITIZE=ON -DVORN_BUILD_TESTS=ON \
  -DVORN_BUILD_PYTHON="$([[ "$PYTHON_ASAN" == "1" ]] && echo ON || echo OFF)" \
  -DPython_EXECUTABLE="$ROOT/.venv/bin/python" >/dev/null
ninja -C build/asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$JOBS"

# Fuzz targets, each for a bounded time; the full log is kept in build/.
if [[ -f tests/fuzz/run.sh ]]; then
  echo "fuzzing (log: build/fuzz.log)"
  bash tests/fuzz/run.sh "${VORN_FUZZ_SECONDS:-20}" >build/fuzz.log 2>&1 || { tail -60 build/fuzz.log; exit 1; }
  grep -E "^(== |Done )" build/fuzz.log || true
fi

.venv/bin/python -m pytest -q tests/python

# The Python tests once more against the extension built with ASan and UBSan.
if [[ "$PYTHON_ASAN" == "1" ]]; then
  rm -rf build/asan-pkg && mkdir -p build/asan-pkg/vorn
  cp python/vorn/*.py build/asan-pkg/vorn/ && ln -s "$ROOT"/build/asan/python/_native*.so build/asan-pkg/vorn/
  echo "Python tests against the sanitised extension"
  LD_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)" \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  PYTHONPATH="$ROOT/build/asan-pkg" .venv/bin/python -m pytest -q -p no:cacheprovider tests/python
fi
