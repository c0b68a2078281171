#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite:
#   build/       the normal build: every test
#   build-asan/  the client library's tests under AddressSanitizer and
#                UndefinedBehaviorSanitizer
#   build-tsan/  the client library's tests and the scan-following tests
#                (the tool's notification callbacks and its main thread share
#                the scan state) under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

for sanitizer in address thread; do
  [ "$sanitizer" = address ] && dir=build-asan || dir=build-tsan
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE="$sanitizer" >/dev/null
  cmake --build "$dir" -j"$jobs" --target client_tests
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R '^client_tests\.'
done

cmake --build build-tsan -j"$jobs" --target tool_tests vesk-tool vesk-tool-gen1
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^tool_tests\..*CliScan'
