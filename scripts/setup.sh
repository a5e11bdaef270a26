#!/usr/bin/env bash
# Installs everything vorn needs on a fresh Debian 12 or 13 machine and builds
# the package into a Python 3.12 virtual environment at .venv.
#   scripts/setup.sh            system packages, venv, package and test tools
#   scripts/setup.sh --bench    the same plus the peer libraries the benchmarks use
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
EXTRA="test"
if [[ "${1:-}" == "--bench" ]]; then EXTRA="test,bench"; fi

SUDO=""
if [[ "$(id -u)" != "0" ]]; then SUDO="sudo"; fi

# The stamp records which version of this script installed the packages, so
# a changed package list is installed again.
stamp=".venv/.deb-packages-ok"
want="$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)"
if [[ "$(cat "$stamp" 2>/dev/null)" != "$want" ]]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # Boost >= 1.81: Debian 12 ships it as a versioned package beside the old
  # default 1.74; Debian 13's default is newer.
  boost_pkg="libboost-dev"
  for candidate in libboost1.83-dev libboost1.81-dev; do
    if apt-cache show "$candidate" >/dev/null 2>&1; then boost_pkg="$candidate"; break; fi
  done
  # clang with its libFuzzer runtime builds the fuzz targets (tests/fuzz/run.sh);
  # Debian 12 ships clang 19 as a versioned package, Debian 13 as the default.
  fuzz_pkgs=(clang libclang-rt-dev)
  if apt-cache show clang-19 >/dev/null 2>&1 && apt-cache show libclang-rt-19-dev >/dev/null 2>&1; then
    fuzz_pkgs=(clang-19 libclang-rt-19-dev)
  fi
  $SUDO apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build pkg-config git ca-certificates \
    "$boost_pkg" libcurl4-openssl-dev libssl-dev libsimdjson-dev libre2-dev \
    libsecp256k1-dev libidn2-dev libgtest-dev zlib1g-dev libbrotli-dev "${fuzz_pkgs[@]}" >/dev/null
fi

find_python() {
  local c
  for c in "${VORN_PYTHON:-}" \
           "$(PYENV_VERSION=3.12.1 pyenv which python3.12 2>/dev/null || true)" \
           "$(command -v python3.12 || true)" \
           "$HOME"/.pyenv/versions/3.12*/bin/python3.12 \
           /usr/local/bin/python3.12 /usr/bin/python3.12; do
    if [[ -n "$c" && -x "$c" ]] && "$c" -c 'import sys; assert sys.version_info[:2] == (3, 12)' 2>/dev/null; then
      echo "$c"; return 0
    fi
  done
  return 1
}

if [[ ! -x .venv/bin/python ]]; then
  PY="$(find_python)" || { echo "setup: CPython 3.12 not found (set VORN_PYTHON to its interpreter)" >&2; exit 1; }
  "$PY" -m venv .venv
fi
echo "$want" > "$stamp"
.venv/bin/python -m pip install -q --upgrade pip
# The package installs without build isolation, so whatever builds from source
# on the way (vorn itself, and some benchmark peers) finds its tools here.
.venv/bin/python -m pip install -q "scikit-build-core>=0.10" "nanobind>=2.4" setuptools wheel
.venv/bin/python -m pip install -q --no-build-isolation ".[${EXTRA}]"
# pycurl built against the system's libcurl, the one vorn links, so that the
# keep-alive GET comparison runs both clients on the same transport.
if [[ "$EXTRA" == *bench* ]]; then
  PYCURL_SSL_LIBRARY=openssl .venv/bin/python -m pip install -q --force-reinstall --no-deps --no-binary pycurl pycurl
fi
