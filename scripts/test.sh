#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# Build trees: build/ (the normal build), build-asan/ and build-tsan/
# (the client library's tests under the sanitizers, once they exist).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
