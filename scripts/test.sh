#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite:
#   build/       the normal build (scripts/configure-build.sh): every test,
#                the manual pages' and the completions' and the Debian
#                packages' among them; then the packages, as
#                scripts/package.sh builds them from this tree, and the same
#                sources packed again at another path, which must give the
#                same bytes (scripts/check-reproducible.sh)
#   build-fuzz/  every fuzz target, briefly (scripts/fuzz.sh)
#   build-asan/  every test but the slow ones and the package tests (which
#                only build/ registers) under AddressSanitizer and
#                UndefinedBehaviorSanitizer, the programs the command-line
#                tests start included
#   build-tsan/  the client library's tests, the command-line scan tests
#                and the scan callbacks' tests (the tool's notification
#                callbacks and its main thread share the scan state), but the
#                slow ones, under ThreadSanitizer
# Each tree is configured twice, and the run fails when the second configure
# changed how anything is compiled or linked (scripts/configure.sh): run
# again, this command compiles only what changed.
# The slow tests (label "slow") mostly wait out the 10, 30 and 120 second
# limits; they run once, in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

scripts/configure-build.sh
cmake --build build -j"$jobs"
# Four tests a core: most of build/'s tests spend their time waiting (on
# the tool's time limits, on the fake service, on subprocesses), so more of
# them side by side finish sooner; the sanitizer trees' tests are busy, and
# run one a core.
ctest --test-dir build --output-on-failure -j"$((jobs * 4))"
scripts/package.sh
scripts/check-reproducible.sh

# Every fuzz target for a few seconds (clang, build-fuzz/).
scripts/fuzz.sh 5

scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=address -DVESK_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE slow

scripts/configure.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=thread -DVESK_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target client_tests tool_tests vesk-tool vesk-tool-gen1
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -LE slow -R '^client_tests\.|^tool_tests\..*(CliScan|ScanCallbacks)'
