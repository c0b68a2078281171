#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and
# runs every one of them, in parallel, for the given number of seconds
# (default 60), each starting from its seed corpus in tests/fuzz/corpus/.
# Prints the executions each target reached. Ends with 1 when a target found
# something; the input that shows it is kept in build-fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# A file tests/fuzz/<target>.options, when present, holds further libFuzzer
# options for that target (for instance -max_len=1024).
#
# FUZZ_WORKERS=n runs n processes per target (default 1); they share the
# target's corpus and their executions are added up.
#
# New inputs a run finds are kept in build-fuzz/corpus/<target>/ (not in the
# seed corpus); add the interesting ones to the seeds by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [seconds] [target...]" >&2; exit 2 ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)
CC=${CC:-clang} CXX=${CXX:-clang++} \
  scripts/configure.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON
cmake --build build-fuzz -j"$jobs" --target fuzz_targets >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  # Every target tests/fuzz/CMakeLists.txt declares.
  targets=()
  for binary in build-fuzz/tests/fuzz/fuzz-*; do
    [ -f "$binary" ] && [ -x "$binary" ] && targets+=("${binary#build-fuzz/tests/fuzz/fuzz-}")
  done
fi

# The targets run in a network namespace of their own where one can be
# made: a client they build reaches nothing on the loopback.
run=(scripts/netns-run)

# No fill of new allocations: the regular-expression library allocates its
# match frames on every call, and filling them costs more than the rest.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:max_malloc_fill_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

workers=${FUZZ_WORKERS:-1}
pids=()
logs=()
owners=()
for target in "${targets[@]}"; do
  binary="build-fuzz/tests/fuzz/fuzz-$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target $target" >&2
    exit 2
  fi
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target" "tests/fuzz/corpus/$target"
  options=()
  if [ -f "tests/fuzz/$target.options" ]; then
    read -r -a options <"tests/fuzz/$target.options"
  fi
  for worker in $(seq 1 "$workers"); do
    log="build-fuzz/fuzz-$target.$worker.log"
    "${run[@]}" "$binary" -max_total_time="$seconds" -print_final_stats=1 -print_funcs=0 ${options[@]+"${options[@]}"} \
      -artifact_prefix="build-fuzz/artifacts/$target/" \
      "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1 &
    pids+=($!)
    logs+=("$log")
    owners+=("$target")
  done
done

failed=0
declare -A total found
for i in "${!pids[@]}"; do
  target=${owners[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${logs[$i]}" | tail -1)
  total[$target]=$(( ${total[$target]:-0} + ${runs:-0} ))
  if [ "$status" -ne 0 ]; then
    failed=1
    found[$target]=1
    echo "fuzz $target: FOUND something (exit $status); see ${logs[$i]}"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix)' "${logs[$i]}" | head -5 || true
  fi
done
for target in "${targets[@]}"; do
  if [ -z "${found[$target]:-}" ]; then
    echo "fuzz $target: ${total[$target]} executions, nothing found"
  else
    echo "fuzz $target: ${total[$target]} executions, FOUND something"
  fi
done
exit "$failed"
